#pragma once

// A log sink that keeps every line, for tests that check what was logged.

#include "log/Log.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qz::fakes {

class RecordingLog : public LogSink {
  public:
    void write(std::string line) override;

    // The raw lines, timestamp and newline included.
    std::vector<std::string> lines() const;
    // The lines without the "[timestamp] " prefix and the trailing newline.
    std::vector<std::string> messages() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Installs a fresh RecordingLog as the process sink for its lifetime, then removes it.
class ScopedRecordingLog {
  public:
    ScopedRecordingLog();
    ~ScopedRecordingLog();
    ScopedRecordingLog(const ScopedRecordingLog&) = delete;
    ScopedRecordingLog& operator=(const ScopedRecordingLog&) = delete;

    RecordingLog& log() { return *log_; }
    std::vector<std::string> messages() const { return log_->messages(); }

  private:
    std::shared_ptr<RecordingLog> log_;
};

} // namespace qz::fakes
