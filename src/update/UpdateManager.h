#pragma once

// The update check and the automatic installation: fetches the manifest on a schedule or on
// request, keeps the offer and a one-line status for the views, and installs an offer when
// the user allows it and has stopped typing. All calls and callbacks are on the main thread.

#include "platform/HostSystem.h"
#include "platform/HttpClient.h"
#include "platform/IdleTime.h"
#include "platform/Lifetime.h"
#include "platform/MainQueue.h"
#include "platform/ProcessRunner.h"
#include "platform/SerialQueue.h"
#include "platform/Subscription.h"
#include "platform/UpdateCrypto.h"
#include "update/AvailableUpdate.h"
#include "update/InstallLocation.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateOptions.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qz::update {

struct UpdateServices {
    platform::MainQueue& mainQueue;
    // Where the installation job runs (it blocks while downloading and unpacking).
    platform::SerialQueue& installQueue;
    platform::HttpClient& http;
    platform::ProcessRunner& processes;
    platform::UpdateCrypto& crypto;
    platform::HostSystem& host;
    platform::IdleTime& idle;
    // The settings autoCheckUpdates and autoInstallUpdates, read when needed.
    std::function<bool()> autoCheckUpdates;
    std::function<bool()> autoInstallUpdates;
};

class UpdateManager {
  public:
    static constexpr double kFirstCheckDelay = 8;
    static constexpr double kCheckPeriod = 21600;
    static constexpr double kIdleBeforeInstall = 15;
    static constexpr double kIdleRecheckPeriod = 30;

    UpdateManager(UpdateServices services, UpdateOptions options);
    // Cancels a running job (see shutdown()).
    ~UpdateManager();
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // A check 8 s from now, then every 6 hours, each only while autoCheckUpdates is on.
    void startBackgroundChecks();
    // A manual check reports progress and failure in the status; an automatic one only logs.
    void checkForUpdates(bool manual);
    // Silent: never asks for a password and shows no alert.
    void installAvailableUpdate(bool silent);
    // The program is quitting: timers stop, a check or download under way ends soon and an
    // installation job does not start its next step. The queues' owner then stops them
    // before the services they use go.
    void shutdown();

    const std::optional<AvailableUpdate>& availableUpdate() const { return availableUpdate_; }
    bool isChecking() const { return isChecking_; }
    bool isInstalling() const { return isInstalling_; }
    const std::string& statusMessage() const { return statusMessage_; }
    // False when the package manager installed the program, or when no release key is
    // configured (nothing could be verified): an offer can only be announced.
    bool canInstall() const { return !location_.packageManaged && hasReleaseKey_; }
    const InstallLocation& installLocation() const { return location_; }
    std::string manifestUrl() const { return options_.serverBaseUrl + "version.json"; }
    const std::string& downloadPage() const { return options_.serverBaseUrl; }

    // Called after any observable property changed.
    platform::Observers<> onChange;
    // Shows a modal alert (bringing the program forward first) for a failed manual install.
    void setAlertPresenter(
        std::function<void(const std::string& title, const std::string& text)> presenter) {
        alert_ = std::move(presenter);
    }
    // Ends the program after the restart helper was started.
    void setTerminator(std::function<void()> terminate) { terminate_ = std::move(terminate); }

  private:
    void scheduleIdleAutoInstall();
    void applyCheckResult(bool manual, const std::string& version, const std::string& url,
                          const std::string& sha, const std::string& notes);
    void failInstall(bool silent, const std::string& message);
    void restart(const std::filesystem::path& target);
    void changed();
    std::string userAgent() const { return "QZ-Reraduvu/" + options_.appVersion; }

    UpdateServices services_;
    UpdateOptions options_;
    std::string serverHost_;
    bool hasReleaseKey_ = false;
    InstallLocation location_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    // Shared with a running job, which may outlive the manager.
    std::shared_ptr<UpdateInstaller> installer_;

    std::optional<AvailableUpdate> availableUpdate_;
    bool isChecking_ = false;
    bool isInstalling_ = false;
    std::string statusMessage_;
    platform::Timer firstCheckTimer_;
    platform::Timer periodicTimer_;
    platform::Timer deferredInstallTimer_;

    std::function<void(const std::string&, const std::string&)> alert_;
    std::function<void()> terminate_;
    platform::LifetimeToken lifetime_; // last: callbacks see the manager gone first
};

} // namespace qz::update
