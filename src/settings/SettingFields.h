#pragma once

// The one list of persisted settings: which property, its key in config.json and
// where it lives in the record. The record's member declaration gives its type and
// default. Encoding, decoding, the setters and the views' model all walk this list.

#include "settings/PersistedConfig.h"
#include "settings/Setting.h"

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qz::settings {

enum class Presence {
    required, // always written; a file without it is reported and takes the default
    optional, // missing means the default; written only when it differs from the default
};

template <typename T> struct SettingField {
    using Type = T;
    Setting id;
    std::string_view key;
    T PersistedConfig::*member;
    Presence presence = Presence::required;
    std::size_t maxEntries = 0; // lists: entries beyond it are dropped when read
};

// Calls visit(field) for every persisted setting, in the record's order.
template <typename Visit> constexpr void forEachSettingField(Visit&& visit) {
    using P = PersistedConfig;
    using S = Setting;
    using Strings = std::vector<std::string>;
    visit(SettingField<bool>{S::autoSwitchEnabled, "autoSwitchEnabled", &P::autoSwitchEnabled});
    visit(SettingField<bool>{S::showSwitchHUD, "showSwitchHUD", &P::showSwitchHUD});
    visit(SettingField<bool>{S::playSound, "playSound", &P::playSound});
    visit(SettingField<bool>{S::showTaskbarEntry, "showTaskbarEntry", &P::showTaskbarEntry});
    visit(SettingField<bool>{S::launchAtLogin, "launchAtLogin", &P::launchAtLogin});
    visit(SettingField<bool>{S::doubleShiftEnabled, "doubleShiftEnabled", &P::doubleShiftEnabled});
    visit(SettingField<bool>{S::escUndoEnabled, "escUndoEnabled", &P::escUndoEnabled});
    visit(SettingField<bool>{S::autoCheckUpdates, "autoCheckUpdates", &P::autoCheckUpdates});
    visit(SettingField<bool>{S::autoInstallUpdates, "autoInstallUpdates", &P::autoInstallUpdates});
    visit(
        SettingField<SecondaryHotkey>{S::secondaryHotkey, "secondaryHotkey", &P::secondaryHotkey});
    visit(SettingField<Strings>{S::excludedApps, "excludedApps", &P::excludedApps,
                                Presence::required, ConfigLimits::maxExcludedApps});
    visit(SettingField<Strings>{S::userExceptions, "userExceptions", &P::userExceptions,
                                Presence::required, ConfigLimits::maxUserExceptions});
    visit(SettingField<std::string>{S::lastLayoutCyr, "lastLayoutCyr", &P::lastLayoutCyr});
    visit(SettingField<std::string>{S::lastLayoutLat, "lastLayoutLat", &P::lastLayoutLat});
    visit(
        SettingField<std::int64_t>{S::totalConversions, "totalConversions", &P::totalConversions});
    // Added after the first release: files written before them stay valid.
    visit(SettingField<std::string>{S::updateServerURL, "updateServerURL", &P::updateServerURL,
                                    Presence::optional});
    visit(SettingField<std::string>{S::updatePublicKey, "updatePublicKey", &P::updatePublicKey,
                                    Presence::optional});
}

// The key in config.json of a persisted setting; empty for the others (sessionConversions).
constexpr std::string_view settingKey(Setting id) {
    std::string_view key;
    forEachSettingField([&](const auto& field) {
        if (field.id == id) {
            key = field.key;
        }
    });
    return key;
}

} // namespace qz::settings
