#pragma once

// The administrator copy: what the helper program does as root (through pkexec) when the
// install tree is not the user's to write. It takes a proven tree from the user's work
// folder, copies it next to the installation as root's own files, checks it against the
// key built into the helper, swaps it in and keeps the previous tree as "<target>.previous";
// when the check after the swap fails the previous tree goes back.

#include "platform/UpdateCrypto.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::update {

struct AdminInstallRequest {
    std::filesystem::path source; // the unpacked "qz-reraduvu" folder
    std::filesystem::path target; // the installation the helper belongs to
    std::string version;          // the release the user was offered
};

// The helper's arguments after its name: "install" SOURCE TARGET VERSION. Paths must be
// absolute and free of ".", ".." and symbolic links; TARGET must be ownRoot, the tree the
// helper itself is installed in; SOURCE a folder named "qz-reraduvu". nullopt with error
// otherwise.
std::optional<AdminInstallRequest> parseAdminArguments(const std::vector<std::string>& args,
                                                       const std::filesystem::path& ownRoot,
                                                       std::string& error);

// Empty on success, else the reason (for the user).
std::string adminInstall(const AdminInstallRequest& request, std::string_view publicKey,
                         platform::UpdateCrypto& crypto);

} // namespace qz::update
