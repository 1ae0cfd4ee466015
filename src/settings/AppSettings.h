#pragma once

// Every user setting and the two persistent lists (excluded applications,
// personal exceptions), persisted as JSON with a second copy, and the
// autostart entry kept in step with launchAtLogin. Main thread only.

#include "detection/CharMap.h"
#include "platform/Subscription.h"
#include "settings/PersistedConfig.h"
#include "settings/SecondaryHotkey.h"
#include "settings/Setting.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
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

// The value of one setting, for code that walks every setting (the views' model).
using SettingValue =
    std::variant<bool, std::int64_t, std::string, std::vector<std::string>, SecondaryHotkey>;

class AppSettings {
  public:
    static constexpr std::string_view launchAgentLabel = "forge.qz.reraduvu";
    static const std::vector<std::string>& defaultExcludedBundleIDs();
    static const std::vector<std::string>& defaultSeededExceptions();

    // Loads the file, then the second copy, then the defaults; writes nothing.
    AppSettings(SettingsPaths paths, std::string executablePath);

    bool autoSwitchEnabled() const { return config_.autoSwitchEnabled; }
    void setAutoSwitchEnabled(bool value) { assign(&PersistedConfig::autoSwitchEnabled, value); }
    bool showSwitchHUD() const { return config_.showSwitchHUD; }
    void setShowSwitchHUD(bool value) { assign(&PersistedConfig::showSwitchHUD, value); }
    bool playSound() const { return config_.playSound; }
    void setPlaySound(bool value) { assign(&PersistedConfig::playSound, value); }
    bool showInDock() const { return config_.showInDock; }
    // Saves, then calls onDockPolicyChanged.
    void setShowInDock(bool value) { assign(&PersistedConfig::showInDock, value); }
    bool launchAtLogin() const { return config_.launchAtLogin; }
    // Saves, then syncLaunchAgent().
    void setLaunchAtLogin(bool value) { assign(&PersistedConfig::launchAtLogin, value); }
    bool doubleShiftEnabled() const { return config_.doubleShiftEnabled; }
    void setDoubleShiftEnabled(bool value) { assign(&PersistedConfig::doubleShiftEnabled, value); }
    bool escUndoEnabled() const { return config_.escUndoEnabled; }
    void setEscUndoEnabled(bool value) { assign(&PersistedConfig::escUndoEnabled, value); }
    bool autoCheckUpdates() const { return config_.autoCheckUpdates; }
    void setAutoCheckUpdates(bool value) { assign(&PersistedConfig::autoCheckUpdates, value); }
    bool autoInstallUpdates() const { return config_.autoInstallUpdates; }
    void setAutoInstallUpdates(bool value) { assign(&PersistedConfig::autoInstallUpdates, value); }
    SecondaryHotkey secondaryHotkey() const { return config_.secondaryHotkey; }
    void setSecondaryHotkey(SecondaryHotkey value) {
        assign(&PersistedConfig::secondaryHotkey, value);
    }
    const std::vector<std::string>& excludedBundleIDs() const { return config_.excludedBundleIDs; }
    void setExcludedBundleIDs(std::vector<std::string> value) {
        assign(&PersistedConfig::excludedBundleIDs, std::move(value));
    }
    const std::vector<std::string>& userExceptions() const { return config_.userExceptions; }
    void setUserExceptions(std::vector<std::string> value) {
        assign(&PersistedConfig::userExceptions, std::move(value));
    }
    std::int64_t totalConversions() const { return config_.totalConversions; }
    void setTotalConversions(std::int64_t value) {
        assign(&PersistedConfig::totalConversions, value);
    }
    std::int64_t sessionConversions() const { return sessionConversions_; }
    const std::string& lastLayoutCyr() const { return config_.lastLayoutCyr; }
    void setLastLayoutCyr(std::string value) {
        assign(&PersistedConfig::lastLayoutCyr, std::move(value));
    }
    const std::string& lastLayoutLat() const { return config_.lastLayoutLat; }
    void setLastLayoutLat(std::string value) {
        assign(&PersistedConfig::lastLayoutLat, std::move(value));
    }
    // QZ_RERADUVU_UPDATE_URL wins when set.
    std::string updateServerURL() const;
    void setUpdateServerURL(std::string value) {
        assign(&PersistedConfig::updateServerURL, std::move(value));
    }
    // Base64 Ed25519 public key; QZ_RERADUVU_UPDATE_KEY wins when set.
    std::string updatePublicKey() const;
    void setUpdatePublicKey(std::string value) {
        assign(&PersistedConfig::updatePublicKey, std::move(value));
    }

    // Any persisted setting by its id, with the effects of its named setter. A value of the
    // wrong type is ignored. sessionConversions reads as its count and cannot be set.
    SettingValue value(Setting id) const;
    void setValue(Setting id, SettingValue value);

    // config.json was changed by someone else since this process last read or wrote it:
    // takes its values (observers are told of each change). Every setter does this first,
    // so a hand edit made while the program runs is not overwritten by the next save.
    bool reloadIfChangedOnDisk();

    // Every personal exception lower-cased.
    detection::StringSet userExceptionSet() const;
    // The excluded application identifiers as they are.
    std::unordered_set<std::string> excludedBundleSet() const;

    void recordConversion();
    void addUserException(std::string_view word);
    void removeUserException(std::string_view word);
    void toggleExcludedBundle(std::string_view id);
    void syncLaunchAgent();
    // At start: with launchAtLogin on, an autostart entry that does not name this executable
    // (the program was moved or updated into another place) is written anew.
    void refreshLaunchAgent();
    void save();

    // Called after each change of an observable property.
    platform::Observers<Setting> onChange;
    // Called after every assignment of showInDock.
    platform::Observers<> onDockPolicyChanged;

    const SettingsPaths& paths() const { return paths_; }

  private:
    template <typename T> void assign(T PersistedConfig::*member, T value);
    // The effects of an assignment after the save: the dock notice, the autostart entry.
    void assigned(Setting which);
    void changed(Setting which);
    void rememberDiskState();

    struct DiskState {
        std::filesystem::file_time_type modified{};
        std::uintmax_t size = 0;
        bool exists = false;
        bool operator==(const DiskState&) const = default;
    };
    static DiskState diskStateOf(const std::filesystem::path& file);

    SettingsPaths paths_;
    std::string executablePath_;
    PersistedConfig config_;
    std::int64_t sessionConversions_ = 0;
    bool isLoading_ = true;
    DiskState disk_;
};

} // namespace qz::settings
