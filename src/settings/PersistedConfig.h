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
    bool showInDock = false;
    bool launchAtLogin = false;
    bool doubleShiftEnabled = true;
    bool escUndoEnabled = true;
    bool autoCheckUpdates = true;
    bool autoInstallUpdates = true;
    SecondaryHotkey secondaryHotkey = SecondaryHotkey::altSpace;
    std::vector<std::string> excludedBundleIDs; // the defaults are filled by defaults()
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

// Compact UTF-8 JSON: the fifteen keys, plus the optional ones that differ from their default.
std::string encodeConfig(const PersistedConfig& config);
// The fifteen required keys with the right JSON types, the optional ones with the right type
// when present; none otherwise. Extra keys are ignored.
std::optional<PersistedConfig> decodeConfig(std::string_view json);

} // namespace qz::settings
