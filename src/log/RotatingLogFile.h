#pragma once

// The log sink of the program: each line is appended to the log file on the
// log queue, the file is opened and closed per line, and an oversized file is
// moved aside as the previous log first.

#include "log/Log.h"
#include "platform/SerialQueue.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qz {

struct LogFilePaths {
    std::filesystem::path directory;

    std::filesystem::path logFile() const { return directory / "QZ-Reraduvu.log"; }
    std::filesystem::path previousLogFile() const { return directory / "QZ-Reraduvu.prev.log"; }

    // QZ_RERADUVU_LOG_DIR, else $XDG_STATE_HOME/QZ Reraduvu, else ~/.local/state/QZ Reraduvu.
    static LogFilePaths fromEnvironment();
};

// Appends one line now, on the calling thread; every failure is swallowed.
// A file larger than rotateBytes becomes the previous log before the line is written.
// A symbolic link at the log's name is never followed: nothing is written, and the first
// refusal is reported once on standard error.
void appendLogLine(const LogFilePaths& paths, std::string_view line,
                   std::uintmax_t rotateBytes) noexcept;

class RotatingLogFile : public LogSink {
  public:
    static constexpr std::uintmax_t defaultRotateBytes = 2'000'000;
    static constexpr const char* queueLabel = "forge.qz.reraduvu.log";

    // QZ_RERADUVU_LOG_ROTATE_BYTES when it is a whole number, the default otherwise.
    static std::uintmax_t rotateBytesFromEnvironment();

    // The queue must outlive this sink (remove the sink before destroying the queue).
    RotatingLogFile(platform::SerialQueue& queue, LogFilePaths paths,
                    std::uintmax_t rotateBytes = defaultRotateBytes);

    void write(std::string line) override;

    const LogFilePaths& paths() const { return paths_; }

  private:
    platform::SerialQueue& queue_;
    LogFilePaths paths_;
    std::uintmax_t rotateBytes_;
};

} // namespace qz
