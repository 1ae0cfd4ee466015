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
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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
    static constexpr std::string_view autostartId = "forge.qz.reraduvu";
    static const std::vector<std::string>& defaultExcludedApps();
    static const std::vector<std::string>& defaultSeededExceptions();

    // Loads the file, else the second copy, else the defaults. Values that do not decode take
    // their default alone; a file that cannot be read at all is copied aside as
    // "config.json.bad-<time>" (the only write), logged and reported by loadNotice().
    AppSettings(SettingsPaths paths, std::string executablePath);

    // For the user, once: a settings file could not be read and was kept aside. Empty if not.
    const std::string& loadNotice() const { return loadNotice_; }
    void forgetLoadNotice() { loadNotice_.clear(); }

    bool autoSwitchEnabled() const { return config_.autoSwitchEnabled; }
    bool showSwitchHUD() const { return config_.showSwitchHUD; }
    bool playSound() const { return config_.playSound; }
    bool showTaskbarEntry() const { return config_.showTaskbarEntry; }
    bool launchAtLogin() const { return config_.launchAtLogin; }
    bool doubleShiftEnabled() const { return config_.doubleShiftEnabled; }
    bool escUndoEnabled() const { return config_.escUndoEnabled; }
    bool autoCheckUpdates() const { return config_.autoCheckUpdates; }
    bool autoInstallUpdates() const { return config_.autoInstallUpdates; }
    SecondaryHotkey secondaryHotkey() const { return config_.secondaryHotkey; }
    const std::vector<std::string>& excludedApps() const { return config_.excludedApps; }
    const std::vector<std::string>& userExceptions() const { return config_.userExceptions; }
    std::int64_t totalConversions() const { return config_.totalConversions; }
    std::int64_t sessionConversions() const { return sessionConversions_; }
    const std::string& lastLayoutCyr() const { return config_.lastLayoutCyr; }
    const std::string& lastLayoutLat() const { return config_.lastLayoutLat; }
    // QZ_RERADUVU_UPDATE_URL wins when set.
    std::string updateServerURL() const;
    // Base64 Ed25519 public key; QZ_RERADUVU_UPDATE_KEY wins when set.
    std::string updatePublicKey() const;

    // Assigns a persisted setting (set(&PersistedConfig::playSound, true)): reloads a
    // hand edit first, saves both copies, then the effects: showTaskbarEntry calls
    // onTaskbarEntryChanged even when unchanged, launchAtLogin syncAutostartEntry(); observers
    // are told. A list longer than its limit keeps its first entries.
    template <typename T> void set(T PersistedConfig::*member, std::type_identity_t<T> value);

    // Any persisted setting by its id, with the effects of set(). A value of the
    // wrong type is ignored. sessionConversions reads as its count and cannot be set.
    SettingValue value(Setting id) const;
    void setValue(Setting id, SettingValue value);

    // config.json was changed by someone else since this process last read or wrote it:
    // takes its values (observers are told of each change). Every setter does this first,
    // so a hand edit made while the program runs is not overwritten by the next save.
    bool reloadIfChangedOnDisk();

    // Every personal exception lower-cased; kept until the list changes.
    const detection::StringSet& userExceptionSet() const;
    // The excluded application identifiers as they are.
    std::unordered_set<std::string> excludedAppSet() const;

    void recordConversion();
    void addUserException(std::string_view word);
    void removeUserException(std::string_view word);
    void toggleExcludedApp(std::string_view id);
    void syncAutostartEntry();
    // At start: with launchAtLogin on, an autostart entry that does not name this executable
    // (the program was moved or updated into another place) is written anew.
    void refreshAutostartEntry();
    void save();

    // Called after each change of an observable property.
    platform::Observers<Setting> onChange;
    // Called after every assignment of showTaskbarEntry.
    platform::Observers<> onTaskbarEntryChanged;

    const SettingsPaths& paths() const { return paths_; }

  private:
    // The effects of an assignment after the save: the dock notice, the autostart entry.
    void assigned(Setting which);
    void changed(Setting which);
    void rememberDiskState();
    void load();
    // A file about to be replaced that could not be read: a copy is kept, the user told.
    void keepUnreadable(const std::filesystem::path& file, const std::string& problem);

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
    std::string loadNotice_;
    mutable std::optional<detection::StringSet> exceptionSet_;
};

} // namespace qz::settings
