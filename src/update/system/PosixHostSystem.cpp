/*
 * Answers questions about the process, its user, the clock and standard directories, asking the
 * system anew on each call. The lookups made here report failure through their return value: an
 * unknown executable gives an empty path.
 */
#include "update/system/PosixHostSystem.h"

#include "log/UserDirectories.h"

#include <ctime>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace qz::update::system {

std::filesystem::path PosixHostSystem::executablePath() const {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

int PosixHostSystem::processId() const {
    return static_cast<int>(::getpid());
}

unsigned PosixHostSystem::userId() const {
    return ::getuid();
}

unsigned PosixHostSystem::groupId() const {
    return ::getgid();
}

std::int64_t PosixHostSystem::unixTime() const {
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool PosixHostSystem::isWritable(const std::filesystem::path& path) const {
    // AT_EACCESS tests the effective user and group instead of the real ones. A missing path also
    // gives false.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::filesystem::path PosixHostSystem::temporaryDirectory() const {
    std::error_code ec;
    auto path = std::filesystem::temp_directory_path(ec);
    // The lookup fails, for example, when TMPDIR names something that is not a directory.
    return ec ? std::filesystem::path("/tmp") : path;
}

std::filesystem::path PosixHostSystem::homeDirectory() const {
    return files::homeDirectory();
}

std::filesystem::path PosixHostSystem::dataDirectory() const {
    return files::xdgDirectory("XDG_DATA_HOME", ".local/share");
}

} // namespace qz::update::system
