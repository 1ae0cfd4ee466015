/*
 * Works out from the executable's path and the home folder where the installation lies and where
 * an update goes. It compares path text only and never asks the file system, so links are not
 * resolved.
 */
#include "update/InstallLocation.h"

namespace qz::update {

namespace {

// Strictly inside: against "/opt", "/opt/x" gives "x" and passes, while "/opt" gives "." and
// "/optional" gives "../optional", and both fail.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    if (folder.empty()) {
        return false;
    }
    auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

} // namespace

InstallLocation locateInstallation(const std::filesystem::path& executable,
                                   const std::filesystem::path& home) {
    InstallLocation location;
    auto exe = executable.lexically_normal();
    if (exe.has_parent_path() && exe.parent_path().filename() == "bin") {
        location.runningDirectory = exe.parent_path().parent_path();
    }
    const auto& dir = location.runningDirectory;
    location.packageManaged = isInside(exe, "/usr");
    // An empty dir lies in neither place, so the target falls back to the home folder.
    bool standard = isInside(dir, "/opt") || (!home.empty() && isInside(dir, home / ".local/opt"));
    location.target = standard ? dir : home / ".local/opt" / kAppFolderName;
    return location;
}

} // namespace qz::update
