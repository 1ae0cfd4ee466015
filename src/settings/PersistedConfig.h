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
    SecondaryHotkey secondaryHotkey = SecondaryHotkey::optionSpace;
    std::vector<std::string> excludedBundleIDs; // the defaults are filled by defaults()
    std::vector<std::string> userExceptions;
    std::string lastLayoutCyr;
    std::string lastLayoutLat;
    std::int64_t totalConversions = 0;

    static PersistedConfig defaults();

    bool operator==(const PersistedConfig&) const = default;
};

// Compact UTF-8 JSON with the fifteen keys.
std::string encodeConfig(const PersistedConfig& config);
// All fifteen keys required with the right JSON types; none otherwise. Extra keys are ignored.
std::optional<PersistedConfig> decodeConfig(std::string_view json);

} // namespace qz::settings
