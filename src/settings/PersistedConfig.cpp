/*
 * Converts the settings record to JSON text and back by walking the field list of SettingFields.h.
 * The type of each member selects the toJson and fromJson overload, while lists go through
 * listFromJson because they also need a limit. Decoding starts from the defaults and replaces them
 * field by field, so one bad value does not affect the others. Exceptions do not leave
 * encodeConfig or decodeConfig: they become an empty result.
 */
#include "settings/PersistedConfig.h"

#include "settings/AppSettings.h"
#include "settings/SettingFields.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>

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

// The string entries, at most limit of them; false when anything was left out.
bool listFromJson(const json& value, std::vector<std::string>& out, std::size_t limit, bool& cut) {
    if (!value.is_array()) {
        return false;
    }
    std::vector<std::string> values;
    // The limit also caps the reservation, so a huge array in the file does not claim memory for
    // entries that will be dropped.
    values.reserve(std::min(value.size(), limit));
    // Entries of another type do not use up the limit. With limit 2, ["a", 1, "b", "c"] gives a
    // and b, sets cut because of "c", and returns false because of the 1. A list that is merely
    // too long still returns true.
    bool allStrings = true;
    for (const auto& element : value) {
        if (!element.is_string()) {
            allStrings = false;
        } else if (values.size() == limit) {
            cut = true;
        } else {
            values.push_back(element.get<std::string>());
        }
    }
    out = std::move(values);
    return allStrings;
}

bool fromJson(const json& value, std::int64_t& out) {
    // The parser stores non-negative integers as unsigned, so they are range-checked here before
    // the cast: 9223372036854775808 is refused instead of turning negative. Negative integers take
    // the branch below, and a number with a fraction, such as 3.0, matches neither.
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

// Files of earlier versions named the Alt combinations so; read here only, never written.
std::optional<std::string> earlierHotkeyName(const std::string& raw) {
    if (raw == "optionSpace") {
        return "altSpace";
    }
    if (raw == "optionR") {
        return "altR";
    }
    return std::nullopt;
}

bool fromJson(const json& value, SecondaryHotkey& out) {
    std::string raw;
    if (!fromJson(value, raw)) {
        return false;
    }
    // The older spelling is translated before the lookup: "optionR" becomes "altR", and other text
    // is looked up as it stands.
    const auto hotkey = secondaryHotkeyFromRaw(earlierHotkeyName(raw).value_or(raw));
    if (!hotkey) {
        return false;
    }
    out = *hotkey;
    return true;
}

// Files of earlier versions used other names for these keys; read here only, never written.
std::string_view earlierName(std::string_view key) {
    if (key == "excludedApps") {
        return "excludedBundleIDs";
    }
    if (key == "showTaskbarEntry") {
        return "showInDock";
    }
    // An empty view means that the key has no earlier name, which decodeConfig tests before a
    // second lookup.
    return {};
}

} // namespace

PersistedConfig PersistedConfig::defaults() {
    // The member initialisers leave both lists empty, so a plain PersistedConfig is not equal to
    // the defaults.
    PersistedConfig config;
    config.excludedApps = AppSettings::defaultExcludedApps();
    config.userExceptions = AppSettings::defaultSeededExceptions();
    return config;
}

std::string encodeConfig(const PersistedConfig& config) {
    try {
        const PersistedConfig fallback = PersistedConfig::defaults();
        json object = json::object();
        forEachSettingField([&](const auto& field) {
            const auto& value = config.*field.member;
            // An optional value equal to its default stays out of the file, and reading the file
            // back fills in the default again.
            if (field.presence == Presence::optional && value == fallback.*field.member) {
                return;
            }
            object[std::string(field.key)] = toJson(value);
        });
        // Broken UTF-8 in a stored word becomes U+FFFD instead of failing the save.
        return object.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (...) {
        // A successful dump is at least "{}", so an empty string can only mean failure.
        return {};
    }
}

std::optional<PersistedConfig> decodeConfig(std::string_view text, DecodeReport* report) {
    try {
        // Without exceptions a syntax error yields a discarded value, which is not an object, so
        // the next check covers both cases.
        const json object = json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (!object.is_object()) {
            return std::nullopt;
        }
        DecodeReport found;
        PersistedConfig config = PersistedConfig::defaults();
        forEachSettingField([&](const auto& field) {
            const std::string key(field.key);
            auto it = object.find(key);
            // The current name wins when the file holds both; the earlier one is tried only if the
            // current one is absent. Reports use the current name either way.
            if (const auto earlier = earlierName(field.key);
                it == object.end() && !earlier.empty()) {
                it = object.find(std::string(earlier));
            }
            if (it == object.end()) {
                if (field.presence == Presence::required) {
                    found.missing.push_back(key);
                }
                return;
            }
            using T = typename std::decay_t<decltype(field)>::Type;
            T value = config.*field.member;
            bool valid = false;
            bool cut = false;
            if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                valid = listFromJson(*it, value, field.maxEntries, cut);
                // The strings of a list with a stray entry are still the user's.
                if (!valid && it->is_array()) {
                    config.*field.member = std::move(value);
                }
            } else {
                valid = fromJson(*it, value);
            }
            if (valid) {
                // An empty array is valid and replaces the seeded entries, so a list the user has
                // cleared stays empty.
                config.*field.member = std::move(value);
            } else {
                found.invalid.push_back(key);
            }
            // Independent of valid: a list that is too long and also holds a stray entry is
            // reported under both kinds.
            if (cut) {
                found.cut.push_back(key);
            }
        });
        // Filled only on success; when nothing is returned, the caller's report is left as it was.
        if (report) {
            *report = std::move(found);
        }
        return config;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace qz::settings
