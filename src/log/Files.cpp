#include "log/Files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qz::files {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::filesystem::path linkTarget(const std::filesystem::path& file) noexcept {
    try {
        std::filesystem::path target = file;
        // As many hops as the kernel allows before ELOOP.
        for (int hops = 0; hops < 40; ++hops) {
            std::error_code error;
            if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
                break;
            }
            const auto link = std::filesystem::read_symlink(target, error);
            if (error) {
                break;
            }
            target = link.is_absolute() ? link : target.parent_path() / link;
        }
        return target;
    } catch (...) {
        return file;
    }
}

bool writeAtomically(const std::filesystem::path& link, std::string_view bytes) noexcept {
    try {
        const std::filesystem::path file = linkTarget(link);
        const std::filesystem::path directory =
            file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
        std::string pattern = (directory / ("." + file.filename().string() + ".XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');

        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool written = writeAll(fd, bytes);
        const bool closed = ::close(fd) == 0;
        if (!written || !closed || ::rename(name.data(), file.c_str()) != 0) {
            ::unlink(name.data());
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file) noexcept {
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad()) {
            return std::nullopt;
        }
        return bytes;
    } catch (...) {
        return std::nullopt;
    }
}

BoundedRead readFileUpTo(const std::filesystem::path& file, std::size_t maxBytes) noexcept {
    BoundedRead result;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.problem = errno == ENOENT ? ReadProblem::missing : ReadProblem::unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.problem = ReadProblem::unreadable;
    } else if (S_ISDIR(info.st_mode)) {
        result.problem = ReadProblem::notAFile;
    } else if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        result.problem = ReadProblem::tooLarge;
    }
    try {
        std::string bytes;
        char chunk[65536];
        while (result.problem == ReadProblem::none) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0) {
                if (errno != EINTR) {
                    result.problem = ReadProblem::unreadable;
                }
                continue;
            }
            if (got == 0) {
                result.bytes = std::move(bytes);
                break;
            }
            if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
                result.problem = ReadProblem::tooLarge;
                break;
            }
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
    } catch (...) {
        result.problem = ReadProblem::unreadable;
    }
    ::close(fd);
    if (result.problem != ReadProblem::none) {
        result.bytes.clear();
    }
    return result;
}

bool ensureDirectory(const std::filesystem::path& directory) noexcept {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    return std::filesystem::is_directory(directory, error);
}

} // namespace qz::files
