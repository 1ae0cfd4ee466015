#pragma once

// The one logging operation: one line per event, callable from any thread,
// never blocking the caller and never failing visibly.

#include <memory>
#include <string>
#include <string_view>

namespace qz {

// Receives finished lines ("[yyyy-MM-dd HH:mm:ss.SSS] message\n") in call order.
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void write(std::string line) = 0;
};

// Formats the line with the local time of the call and hands it to the installed sink.
// Without a sink the line is dropped.
void qzLog(std::string_view message);

// Installs the process-wide sink (the rotating log file, or a test's recorder); nullptr removes it.
void installLogSink(std::shared_ptr<LogSink> sink);

// "[" + local time "yyyy-MM-dd HH:mm:ss.SSS" + "] " + message + "\n".
std::string formatLogLine(std::string_view message);

} // namespace qz
