#include "log/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

namespace qz {

namespace {

// The mutex guards only the pointer copy; the sink's write runs outside it.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<LogSink>& sinkSlot() {
    static std::shared_ptr<LogSink> sink;
    return sink;
}

std::shared_ptr<LogSink> currentSink() {
    std::lock_guard lock(sinkMutex());
    return sinkSlot();
}

} // namespace

void installLogSink(std::shared_ptr<LogSink> sink) {
    std::shared_ptr<LogSink> previous;
    {
        std::lock_guard lock(sinkMutex());
        previous = std::exchange(sinkSlot(), std::move(sink));
    }
    // The old sink (and whatever it owns) is released outside the lock.
}

std::string formatLogLine(std::string_view message) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;

    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<int>(millis));

    std::string line;
    line.reserve(sizeof stamp + message.size() + 1);
    line += stamp;
    line += message;
    line += '\n';
    return line;
}

void qzLog(std::string_view message) {
    auto sink = currentSink();
    if (!sink) {
        return;
    }
    try {
        sink->write(formatLogLine(message));
    } catch (...) {
        // Logging must never disturb the caller.
    }
}

} // namespace qz
