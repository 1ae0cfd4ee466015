#pragma once

// Every user setting and the two persistent lists (excluded applications,
// personal exceptions), persisted as JSON with a second copy, and the
// autostart entry kept in step with launchAtLogin. Main thread only.

#include "detection/CharMap.h"
#include "settings/PersistedConfig.h"
#include "settings/SecondaryHotkey.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qz::settings {

struct SettingsPaths {
    std::filesystem::path configFile;     // $XDG_CONFIG_HOME/QZ Reraduvu/config.json
    std::filesystem::path secondCopyFile; // $XDG_DATA_HOME/QZ Reraduvu/qz_reraduvu_config
    std::filesystem::path autostartFile;  // $XDG_CONFIG_HOME/autostart/forge.qz.reraduvu.desktop

    // Standard locations; QZ_RERADUVU_CONFIG_DIR, QZ_RERADUVU_SECOND_COPY_DIR and
    // QZ_RERADUVU_AUTOSTART_DIR override each directory (tests), XDG variables and HOME otherwise.
    static SettingsPaths fromEnvironment();
};

// Which property changed, for observers (views bind to these).
enum class Setting {
    autoSwitchEnabled,
    showSwitchHUD,
    playSound,
    showInDock,
    launchAtLogin,
    doubleShiftEnabled,
    escUndoEnabled,
    autoCheckUpdates,
    autoInstallUpdates,
    secondaryHotkey,
    excludedBundleIDs,
    userExceptions,
    totalConversions,
    sessionConversions,
    lastLayoutCyr,
    lastLayoutLat
};

class AppSettings {
  public:
    static constexpr std::string_view launchAgentLabel = "forge.qz.reraduvu";
    static const std::vector<std::string>& defaultExcludedBundleIDs();
    static const std::vector<std::string>& defaultSeededExceptions();

    // Loads the file, then the second copy, then the defaults; writes nothing.
    AppSettings(SettingsPaths paths, std::string executablePath);

    bool autoSwitchEnabled() const;
    void setAutoSwitchEnabled(bool value);
    bool showSwitchHUD() const;
    void setShowSwitchHUD(bool value);
    bool playSound() const;
    void setPlaySound(bool value);
    bool showInDock() const;
    void setShowInDock(bool value); // saves, then calls onDockPolicyChanged
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool value); // saves, then syncLaunchAgent()
    bool doubleShiftEnabled() const;
    void setDoubleShiftEnabled(bool value);
    bool escUndoEnabled() const;
    void setEscUndoEnabled(bool value);
    bool autoCheckUpdates() const;
    void setAutoCheckUpdates(bool value);
    bool autoInstallUpdates() const;
    void setAutoInstallUpdates(bool value);
    SecondaryHotkey secondaryHotkey() const;
    void setSecondaryHotkey(SecondaryHotkey value);
    const std::vector<std::string>& excludedBundleIDs() const;
    void setExcludedBundleIDs(std::vector<std::string> value);
    const std::vector<std::string>& userExceptions() const;
    void setUserExceptions(std::vector<std::string> value);
    std::int64_t totalConversions() const;
    void setTotalConversions(std::int64_t value);
    std::int64_t sessionConversions() const;
    const std::string& lastLayoutCyr() const;
    void setLastLayoutCyr(std::string value);
    const std::string& lastLayoutLat() const;
    void setLastLayoutLat(std::string value);

    // Every personal exception lower-cased.
    detection::StringSet userExceptionSet() const;
    // The excluded application identifiers as they are.
    std::unordered_set<std::string> excludedBundleSet() const;

    void recordConversion();
    void addUserException(std::string_view word);
    void removeUserException(std::string_view word);
    void toggleExcludedBundle(std::string_view id);
    void syncLaunchAgent();
    void save();

    // Called after each change of an observable property.
    std::function<void(Setting)> onChange;
    // Called after every assignment of showInDock.
    std::function<void()> onDockPolicyChanged;

    const SettingsPaths& paths() const { return paths_; }

  private:
    void changed(Setting which);

    SettingsPaths paths_;
    std::string executablePath_;
    PersistedConfig config_;
    std::int64_t sessionConversions_ = 0;
    bool isLoading_ = true;
};

} // namespace qz::settings
