/*
 * Collects log lines under a mutex, so threads can write while a test reads copies.
 * ScopedRecordingLog installs such a sink and on destruction leaves none installed, rather than
 * restoring an earlier one.
 */
#include "fakes/RecordingLog.h"

namespace qz::fakes {

void RecordingLog::write(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

std::vector<std::string> RecordingLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> RecordingLog::messages() const {
    std::vector<std::string> result;
    for (std::string line : lines()) {
        // A line "[t] ready" becomes "ready"; one without the bracketed prefix keeps its start.
        if (const auto close = line.find("] ");
            !line.empty() && line.front() == '[' && close != std::string::npos) {
            line.erase(0, close + 2);
        }
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        result.push_back(std::move(line));
    }
    return result;
}

void RecordingLog::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

ScopedRecordingLog::ScopedRecordingLog() : log_(std::make_shared<RecordingLog>()) {
    installLogSink(log_);
}

ScopedRecordingLog::~ScopedRecordingLog() {
    installLogSink(nullptr);
}

} // namespace qz::fakes
