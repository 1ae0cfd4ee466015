#pragma once

namespace qz::settings {

// Which property changed, for observers (views bind to these).
enum class Setting {
    autoSwitchEnabled,
    showSwitchHUD,
    playSound,
    showTaskbarEntry,
    launchAtLogin,
    doubleShiftEnabled,
    escUndoEnabled,
    autoCheckUpdates,
    autoInstallUpdates,
    secondaryHotkey,
    excludedApps,
    userExceptions,
    totalConversions,
    sessionConversions,
    lastLayoutCyr,
    lastLayoutLat,
    updateServerURL,
    updatePublicKey
};

} // namespace qz::settings
