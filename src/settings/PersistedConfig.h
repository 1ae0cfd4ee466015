#pragma once

#include "settings/SecondaryHotkey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::settings {

// The record written to and read from the configuration file.
struct PersistedConfig {
    bool autoSwitchEnabled = true;
    bool showSwitchHUD = true;
    bool playSound = false;
    bool showTaskbarEntry = false;
    bool launchAtLogin = false;
    bool doubleShiftEnabled = true;
    bool escUndoEnabled = true;
    bool autoCheckUpdates = true;
    bool autoInstallUpdates = true;
    SecondaryHotkey secondaryHotkey = SecondaryHotkey::altSpace;
    std::vector<std::string> excludedApps; // the defaults are filled by defaults()
    std::vector<std::string> userExceptions;
    std::string lastLayoutCyr;
    std::string lastLayoutLat;
    std::int64_t totalConversions = 0;
    // Where the updater looks for releases, and the base64 Ed25519 key their signatures are
    // checked against (empty: no key configured).
    std::string updateServerURL = "https://updates.qz-reraduvu.forge/";
    std::string updatePublicKey;

    static PersistedConfig defaults();

    bool operator==(const PersistedConfig&) const = default;
};

// Bounds that keep loading and every use of the lists cheap whatever the file holds.
struct ConfigLimits {
    static constexpr std::size_t maxFileBytes = 8u << 20; // larger files are not read
    static constexpr std::size_t maxUserExceptions = 100'000;
    static constexpr std::size_t maxExcludedApps = 1'000;
};

// What decoding had to leave out, for the log.
struct DecodeReport {
    std::vector<std::string> invalid; // keys whose value had the wrong type: default taken
    std::vector<std::string> missing; // expected keys that were absent: default taken
    std::vector<std::string> cut;     // lists longer than their limit: the first entries kept
};

// Compact UTF-8 JSON: the fifteen keys, plus the optional ones that differ from their default.
std::string encodeConfig(const PersistedConfig& config);
// Every key that decodes; a missing or ill-typed value takes its default alone, lists are cut
// to their limits and extra keys are ignored. None when the text is not a JSON object.
// Files of earlier versions, with the keys' earlier names, read the same.
std::optional<PersistedConfig> decodeConfig(std::string_view json, DecodeReport* report = nullptr);

} // namespace qz::settings
