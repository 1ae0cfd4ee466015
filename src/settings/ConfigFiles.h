#pragma once

// Reading config.json and its second copy whatever they hold, and keeping a file that
// could not be read aside before a save replaces it.

#include "settings/PersistedConfig.h"

#include <ctime>
#include <filesystem>
#include <string>

namespace qz::settings {

struct ConfigRead {
    enum class State { missing, unreadable, decoded };
    State state = State::missing;
    PersistedConfig config; // decoded: the values; otherwise the defaults
    DecodeReport report;    // decoded: what took its default
    std::string problem;    // unreadable: why, for the log
};

ConfigRead readConfigFile(const std::filesystem::path& file);

// Copies the file beside itself as "<name>.bad-<yyyyMMdd-HHmmss>" (a link's target is what
// is copied); the copy's path, empty when nothing could be copied.
std::filesystem::path keepBadFile(const std::filesystem::path& file, std::time_t now);

// The log lines for what decoding left out of the file, one per kind.
void logDecodeReport(const std::filesystem::path& file, const DecodeReport& report);

} // namespace qz::settings
