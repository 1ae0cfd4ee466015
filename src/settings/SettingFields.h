#pragma once

// The one list of persisted settings: which property, its key in config.json and
// where it lives in the record. The record's member declaration gives its type and
// default. Encoding, decoding, the setters and the views' model all walk this list.

#include "settings/PersistedConfig.h"
#include "settings/Setting.h"

#include <string_view>
#include <type_traits>
#include <utility>

namespace qz::settings {

enum class Presence {
    required, // a file without it is rejected as a whole
    optional, // missing means the default; written only when it differs from the default
};

template <typename T> struct SettingField {
    using Type = T;
    Setting id;
    std::string_view key;
    T PersistedConfig::*member;
    Presence presence = Presence::required;
};

// Calls visit(field) for every persisted setting, in the record's order.
template <typename Visit> constexpr void forEachSettingField(Visit&& visit) {
    using P = PersistedConfig;
    using S = Setting;
    using Strings = std::vector<std::string>;
    visit(SettingField<bool>{S::autoSwitchEnabled, "autoSwitchEnabled", &P::autoSwitchEnabled});
    visit(SettingField<bool>{S::showSwitchHUD, "showSwitchHUD", &P::showSwitchHUD});
    visit(SettingField<bool>{S::playSound, "playSound", &P::playSound});
    visit(SettingField<bool>{S::showInDock, "showInDock", &P::showInDock});
    visit(SettingField<bool>{S::launchAtLogin, "launchAtLogin", &P::launchAtLogin});
    visit(SettingField<bool>{S::doubleShiftEnabled, "doubleShiftEnabled", &P::doubleShiftEnabled});
    visit(SettingField<bool>{S::escUndoEnabled, "escUndoEnabled", &P::escUndoEnabled});
    visit(SettingField<bool>{S::autoCheckUpdates, "autoCheckUpdates", &P::autoCheckUpdates});
    visit(SettingField<bool>{S::autoInstallUpdates, "autoInstallUpdates", &P::autoInstallUpdates});
    visit(
        SettingField<SecondaryHotkey>{S::secondaryHotkey, "secondaryHotkey", &P::secondaryHotkey});
    visit(SettingField<Strings>{S::excludedBundleIDs, "excludedBundleIDs", &P::excludedBundleIDs});
    visit(SettingField<Strings>{S::userExceptions, "userExceptions", &P::userExceptions});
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
