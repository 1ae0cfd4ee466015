#pragma once

// Where the program runs from and where an update goes.
//
// An installation is the tree of a release archive:
//   <dir>/bin/qz-reraduvu                   the program
//   <dir>/share/qz-reraduvu/...             its data
//   <dir>/share/metainfo/forge.qz.reraduvu.metainfo.xml   its identifier (AppMetadata.h)
//   <dir>/SIGNATURE                         the tree's signature (TreeSignature.h)
// laid out under /opt/<name> or ~/.local/opt/<name>; a distribution package puts the same
// files under /usr instead, and only its package manager may replace them.

#include <filesystem>

namespace qz::update {

inline constexpr const char* kAppFolderName = "qz-reraduvu";
inline constexpr const char* kAppExecutable = "bin/qz-reraduvu";
inline constexpr const char* kAppIdentifier = "forge.qz.reraduvu";

struct InstallLocation {
    // The folder of the running installation (two levels above the executable); empty when
    // the executable is not in a "bin" folder.
    std::filesystem::path runningDirectory;
    // Installed by the package manager (under /usr): updates are offered, never written.
    bool packageManaged = false;
    // Where an update is installed: the running installation when it is in a standard place
    // (/opt/..., ~/.local/opt/...), else ~/.local/opt/qz-reraduvu.
    std::filesystem::path target;
};

InstallLocation locateInstallation(const std::filesystem::path& executable,
                                   const std::filesystem::path& home);

} // namespace qz::update
