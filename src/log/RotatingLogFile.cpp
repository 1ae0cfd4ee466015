#include "log/RotatingLogFile.h"

#include "log/Files.h"
#include "log/UserDirectories.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace qz {

namespace {

// Appends without following a symbolic link: a link planted at the log's name could
// otherwise make every line land in a file of the link's choosing.
void appendWithoutFollowing(const std::filesystem::path& file, std::string_view bytes) {
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP) {
            static std::once_flag told;
            std::call_once(told, [&] {
                std::fprintf(stderr,
                             "QZ Reraduvu: журнал %s — символическая ссылка; журнал не пишется\n",
                             file.c_str());
            });
        }
        return; // the line is lost
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(fd);
}

} // namespace

LogFilePaths LogFilePaths::fromEnvironment() {
    if (const char* dir = std::getenv("QZ_RERADUVU_LOG_DIR"); dir && *dir) {
        return {dir};
    }
    return {files::xdgDirectory("XDG_STATE_HOME", ".local/state") / "QZ Reraduvu"};
}

void appendLogLine(const LogFilePaths& paths, std::string_view line,
                   std::uintmax_t rotateBytes) noexcept {
    try {
        const auto file = paths.logFile();
        std::error_code error;
        const auto status = std::filesystem::symlink_status(file, error);
        const bool regular = !error && std::filesystem::is_regular_file(status);
        const auto size = regular ? std::filesystem::file_size(file, error) : 0;
        if (regular && !error && size > rotateBytes) {
            const auto previous = paths.previousLogFile();
            std::filesystem::remove(previous, error);
            std::filesystem::rename(file, previous, error);
        }
        if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
            files::ensureDirectory(paths.directory);
        }
        appendWithoutFollowing(file, line);
    } catch (...) {
        // A log that cannot be written is simply not written.
    }
}

std::uintmax_t RotatingLogFile::rotateBytesFromEnvironment() {
    const char* text = std::getenv("QZ_RERADUVU_LOG_ROTATE_BYTES");
    if (!text || !*text) {
        return defaultRotateBytes;
    }
    const std::string_view value(text);
    std::uintmax_t bytes = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), bytes);
    if (error != std::errc() || end != value.data() + value.size()) {
        return defaultRotateBytes;
    }
    return bytes;
}

RotatingLogFile::RotatingLogFile(platform::SerialQueue& queue, LogFilePaths paths,
                                 std::uintmax_t rotateBytes)
    : queue_(queue), paths_(std::move(paths)), rotateBytes_(rotateBytes) {}

void RotatingLogFile::write(std::string line) {
    queue_.async([paths = paths_, rotateBytes = rotateBytes_, line = std::move(line)] {
        appendLogLine(paths, line, rotateBytes);
    });
}

} // namespace qz
