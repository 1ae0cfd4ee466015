#pragma once

// The views' window on the updater: the offer, the progress and the status of the
// UpdateManager, and the user's requests handed back to it.

#include "ui/UpdateStatusSource.h"
#include "update/UpdateManager.h"

#include <string>

namespace qz::app {

class UpdateManagerSource : public ui::UpdateStatusSource {
  public:
    // Becomes the manager's change callback; the manager outlives this source.
    UpdateManagerSource(update::UpdateManager& manager, std::string runningVersion);
    ~UpdateManagerSource() override;
    UpdateManagerSource(const UpdateManagerSource&) = delete;
    UpdateManagerSource& operator=(const UpdateManagerSource&) = delete;

    std::optional<ui::UpdateOffer> availableUpdate() const override;
    bool isChecking() const override { return manager_.isChecking(); }
    bool isInstalling() const override { return manager_.isInstalling(); }
    std::string statusMessage() const override { return manager_.statusMessage(); }
    std::string runningVersion() const override { return version_; }
    bool canInstall() const override { return manager_.canInstall(); }
    void checkForUpdates(bool manual) override { manager_.checkForUpdates(manual); }
    void installAvailableUpdate(bool silent) override { manager_.installAvailableUpdate(silent); }

  private:
    update::UpdateManager& manager_;
    std::string version_;
};

} // namespace qz::app
