#pragma once

// The installation job: download, prove, put in place. Runs on a background queue and
// blocks it while the archive downloads and each tool runs.

#include "platform/HostSystem.h"
#include "platform/HttpClient.h"
#include "platform/ProcessRunner.h"
#include "platform/UpdateCrypto.h"
#include "update/ArchiveLimits.h"
#include "update/AvailableUpdate.h"
#include "update/UpdateOptions.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qz::update {

struct InstallServices {
    platform::HttpClient& http;
    platform::ProcessRunner& processes;
    platform::UpdateCrypto& crypto;
    platform::HostSystem& host;
};

struct InstallResult {
    bool ok = false;
    std::string message;          // why it failed, for the user
    std::filesystem::path target; // the installed tree
    std::string detail;           // the library's or tool's own words, for the log
};

// The tools, by absolute path so that PATH cannot substitute them.
inline constexpr const char* kUnzipTool = "/usr/bin/unzip";
inline constexpr const char* kPkexecTool = "/usr/bin/pkexec";
inline constexpr const char* kShell = "/bin/sh";
// The administrator copy's program inside an install tree, run through pkexec.
inline constexpr const char* kAdminHelper = "libexec/qz-reraduvu-update-helper";

// The download: idle and total timeouts, seconds.
inline constexpr double kDownloadIdleTimeout = 120;
inline constexpr double kDownloadTotalTimeout = 900;

class UpdateInstaller {
  public:
    // The archive's bounds are options.limits.
    UpdateInstaller(InstallServices services, UpdateOptions options);

    // Asks a running job to stop: the download ends at once, a later step does not start.
    // Any thread.
    void cancel() { cancelled_->store(true); }

    // Installs the offer from downloadUrl. Write access to the target is checked first (a
    // silent job without it downloads nothing). onInstalling runs (on the job's thread) once
    // the archive is proven, before anything is written outside the work folder. The work
    // folder is gone when this returns.
    InstallResult run(const AvailableUpdate& offer, const std::string& downloadUrl, bool silent,
                      const std::function<void()>& onInstalling);

  private:
    InstallResult runIn(const std::filesystem::path& work, const AvailableUpdate& offer,
                        const std::string& downloadUrl, bool silent,
                        const std::function<void()>& onInstalling);
    // Downloads, checks and unpacks the offer into work; the proven tree, or the failure.
    std::optional<std::filesystem::path> fetchAndProve(const std::filesystem::path& work,
                                                       const AvailableUpdate& offer,
                                                       const std::string& downloadUrl,
                                                       std::string& error, std::string& detail);
    bool cancelled() const { return cancelled_->load(); }
    InstallResult copyDirect(const std::filesystem::path& app, const std::filesystem::path& target,
                             const std::filesystem::path& backup, const std::string& version);
    InstallResult copyAsAdministrator(const std::filesystem::path& helper,
                                      const std::filesystem::path& app,
                                      const std::filesystem::path& target,
                                      const std::string& version);
    // Empty when the tree verifies as this application's release of version; else the reason.
    std::string releaseProblem(const std::filesystem::path& tree, const std::string& version);

    InstallServices services_;
    UpdateOptions options_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace qz::update
