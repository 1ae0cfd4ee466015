#pragma once

// The installation job: download, prove, put in place. Runs on a background queue and
// blocks it while the archive downloads and each tool runs.

#include "platform/HostSystem.h"
#include "platform/HttpClient.h"
#include "platform/ProcessRunner.h"
#include "platform/UpdateCrypto.h"
#include "update/AvailableUpdate.h"
#include "update/UpdateOptions.h"

#include <filesystem>
#include <functional>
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
    std::string message;          // why it failed
    std::filesystem::path target; // the installed tree
};

// The tools, by absolute path so that PATH cannot substitute them.
inline constexpr const char* kUnzipTool = "/usr/bin/unzip";
inline constexpr const char* kPkexecTool = "/usr/bin/pkexec";
inline constexpr const char* kShell = "/bin/sh";

class UpdateInstaller {
  public:
    UpdateInstaller(InstallServices services, UpdateOptions options);

    // Installs the offer from downloadUrl. onInstalling runs (on the job's thread) once the
    // archive is proven, before anything is written outside the work folder. The work folder
    // is gone when this returns.
    InstallResult run(const AvailableUpdate& offer, const std::string& downloadUrl, bool silent,
                      const std::function<void()>& onInstalling);

  private:
    InstallResult runIn(const std::filesystem::path& work, const AvailableUpdate& offer,
                        const std::string& downloadUrl, bool silent,
                        const std::function<void()>& onInstalling);
    InstallResult copyDirect(const std::filesystem::path& app, const std::filesystem::path& target,
                             const std::filesystem::path& backup);
    InstallResult copyAsAdministrator(const std::filesystem::path& app,
                                      const std::filesystem::path& target,
                                      const std::filesystem::path& backup);
    bool verifies(const std::filesystem::path& tree);

    InstallServices services_;
    UpdateOptions options_;
};

} // namespace qz::update
