#include "settings/PersistedConfig.h"

#include "settings/AppSettings.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace qz::settings {

namespace {

using nlohmann::json;

bool readBool(const json& object, const char* key, bool& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) {
        return false;
    }
    out = it->get<bool>();
    return true;
}

bool readString(const json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return false;
    }
    out = it->get<std::string>();
    return true;
}

bool readStrings(const json& object, const char* key, std::vector<std::string>& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) {
        return false;
    }
    std::vector<std::string> values;
    values.reserve(it->size());
    for (const auto& element : *it) {
        if (!element.is_string()) {
            return false;
        }
        values.push_back(element.get<std::string>());
    }
    out = std::move(values);
    return true;
}

bool readInt64(const json& object, const char* key, std::int64_t& out) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return false;
    }
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return false;
        }
        out = static_cast<std::int64_t>(value);
        return true;
    }
    if (it->is_number_integer()) {
        out = it->get<std::int64_t>();
        return true;
    }
    return false;
}

bool readHotkey(const json& object, const char* key, SecondaryHotkey& out) {
    std::string raw;
    if (!readString(object, key, raw)) {
        return false;
    }
    const auto hotkey = secondaryHotkeyFromRaw(raw);
    if (!hotkey) {
        return false;
    }
    out = *hotkey;
    return true;
}

} // namespace

PersistedConfig PersistedConfig::defaults() {
    PersistedConfig config;
    config.excludedBundleIDs = AppSettings::defaultExcludedBundleIDs();
    config.userExceptions = AppSettings::defaultSeededExceptions();
    return config;
}

std::string encodeConfig(const PersistedConfig& config) {
    try {
        json object = {
            {"autoSwitchEnabled", config.autoSwitchEnabled},
            {"showSwitchHUD", config.showSwitchHUD},
            {"playSound", config.playSound},
            {"showInDock", config.showInDock},
            {"launchAtLogin", config.launchAtLogin},
            {"doubleShiftEnabled", config.doubleShiftEnabled},
            {"escUndoEnabled", config.escUndoEnabled},
            {"autoCheckUpdates", config.autoCheckUpdates},
            {"autoInstallUpdates", config.autoInstallUpdates},
            {"secondaryHotkey", std::string(rawValue(config.secondaryHotkey))},
            {"excludedBundleIDs", config.excludedBundleIDs},
            {"userExceptions", config.userExceptions},
            {"lastLayoutCyr", config.lastLayoutCyr},
            {"lastLayoutLat", config.lastLayoutLat},
            {"totalConversions", config.totalConversions},
        };
        // Broken UTF-8 in a stored word becomes U+FFFD instead of failing the save.
        return object.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}

std::optional<PersistedConfig> decodeConfig(std::string_view text) {
    try {
        const json object = json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (!object.is_object()) {
            return std::nullopt;
        }
        PersistedConfig config;
        const bool complete = readBool(object, "autoSwitchEnabled", config.autoSwitchEnabled) &&
                              readBool(object, "showSwitchHUD", config.showSwitchHUD) &&
                              readBool(object, "playSound", config.playSound) &&
                              readBool(object, "showInDock", config.showInDock) &&
                              readBool(object, "launchAtLogin", config.launchAtLogin) &&
                              readBool(object, "doubleShiftEnabled", config.doubleShiftEnabled) &&
                              readBool(object, "escUndoEnabled", config.escUndoEnabled) &&
                              readBool(object, "autoCheckUpdates", config.autoCheckUpdates) &&
                              readBool(object, "autoInstallUpdates", config.autoInstallUpdates) &&
                              readHotkey(object, "secondaryHotkey", config.secondaryHotkey) &&
                              readStrings(object, "excludedBundleIDs", config.excludedBundleIDs) &&
                              readStrings(object, "userExceptions", config.userExceptions) &&
                              readString(object, "lastLayoutCyr", config.lastLayoutCyr) &&
                              readString(object, "lastLayoutLat", config.lastLayoutLat) &&
                              readInt64(object, "totalConversions", config.totalConversions);
        if (!complete) {
            return std::nullopt;
        }
        return config;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace qz::settings
