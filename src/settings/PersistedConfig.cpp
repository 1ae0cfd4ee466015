#include "settings/PersistedConfig.h"

#include "settings/AppSettings.h"
#include "settings/SettingFields.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace qz::settings {

namespace {

using nlohmann::json;

json toJson(bool value) {
    return value;
}
json toJson(const std::string& value) {
    return value;
}
json toJson(const std::vector<std::string>& value) {
    return value;
}
json toJson(std::int64_t value) {
    return value;
}
json toJson(SecondaryHotkey value) {
    return std::string(rawValue(value));
}

bool fromJson(const json& value, bool& out) {
    if (!value.is_boolean()) {
        return false;
    }
    out = value.get<bool>();
    return true;
}

bool fromJson(const json& value, std::string& out) {
    if (!value.is_string()) {
        return false;
    }
    out = value.get<std::string>();
    return true;
}

bool fromJson(const json& value, std::vector<std::string>& out) {
    if (!value.is_array()) {
        return false;
    }
    std::vector<std::string> values;
    values.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_string()) {
            return false;
        }
        values.push_back(element.get<std::string>());
    }
    out = std::move(values);
    return true;
}

bool fromJson(const json& value, std::int64_t& out) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return false;
        }
        out = static_cast<std::int64_t>(number);
        return true;
    }
    if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
        return true;
    }
    return false;
}

bool fromJson(const json& value, SecondaryHotkey& out) {
    std::string raw;
    if (!fromJson(value, raw)) {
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
        const PersistedConfig fallback = PersistedConfig::defaults();
        json object = json::object();
        forEachSettingField([&](const auto& field) {
            const auto& value = config.*field.member;
            if (field.presence == Presence::optional && value == fallback.*field.member) {
                return;
            }
            object[std::string(field.key)] = toJson(value);
        });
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
        bool complete = true;
        forEachSettingField([&](const auto& field) {
            const auto it = object.find(std::string(field.key));
            if (it == object.end()) {
                complete = complete && field.presence == Presence::optional;
                return;
            }
            complete = complete && fromJson(*it, config.*field.member);
        });
        if (!complete) {
            return std::nullopt;
        }
        return config;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace qz::settings
