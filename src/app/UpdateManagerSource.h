#pragma once

// The views' window on the updater: the offer, the progress and the status of the
// UpdateManager, and the user's requests handed back to it.

#include "platform/Subscription.h"
#include "ui/UpdateStatusSource.h"
#include "update/UpdateManager.h"

#include <string>

namespace qz::app {

class UpdateManagerSource : public ui::UpdateStatusSource {
  public:
    // Follows the manager's changes while it lives.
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
    platform::Subscription changes_;
};

} // namespace qz::app
