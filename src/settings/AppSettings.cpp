#include "settings/AppSettings.h"

#include "log/Files.h"
#include "log/Log.h"
#include "settings/DesktopEntry.h"
#include "text/UnicodeText.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace qz::settings {

namespace {

constexpr const char* fallbackExecutable = "/usr/bin/qz-reraduvu";

// Leading and trailing Unicode whitespace and line breaks removed.
std::string trimmed(std::string_view word) {
    const auto clusters = text::graphemes(word);
    std::size_t first = 0;
    std::size_t last = clusters.size();
    while (first < last && text::isWhitespace(clusters[first])) {
        ++first;
    }
    while (last > first && text::isWhitespace(clusters[last - 1])) {
        --last;
    }
    if (first == last) {
        return {};
    }
    const char* begin = clusters[first].data();
    const char* end = clusters[last - 1].data() + clusters[last - 1].size();
    return std::string(begin, end);
}

std::optional<PersistedConfig> loadFrom(const std::filesystem::path& file) {
    const auto bytes = files::readWholeFile(file);
    if (!bytes) {
        return std::nullopt;
    }
    return decodeConfig(*bytes);
}

} // namespace

AppSettings::AppSettings(SettingsPaths paths, std::string executablePath)
    : paths_(std::move(paths)), executablePath_(std::move(executablePath)),
      config_(PersistedConfig::defaults()) {
    files::ensureDirectory(paths_.configFile.parent_path());
    if (auto loaded = loadFrom(paths_.configFile)) {
        config_ = std::move(*loaded);
    } else if (auto copy = loadFrom(paths_.secondCopyFile)) {
        config_ = std::move(*copy);
    }
    isLoading_ = false;
}

void AppSettings::changed(Setting which) {
    if (onChange) {
        onChange(which);
    }
}

void AppSettings::save() {
    if (isLoading_) {
        return;
    }
    const std::string bytes = encodeConfig(config_);
    if (bytes.empty()) {
        return;
    }
    files::ensureDirectory(paths_.secondCopyFile.parent_path());
    files::writeAtomically(paths_.secondCopyFile, bytes);
    files::ensureDirectory(paths_.configFile.parent_path());
    files::writeAtomically(paths_.configFile, bytes);
}

bool AppSettings::autoSwitchEnabled() const {
    return config_.autoSwitchEnabled;
}
void AppSettings::setAutoSwitchEnabled(bool value) {
    config_.autoSwitchEnabled = value;
    save();
    changed(Setting::autoSwitchEnabled);
}

bool AppSettings::showSwitchHUD() const {
    return config_.showSwitchHUD;
}
void AppSettings::setShowSwitchHUD(bool value) {
    config_.showSwitchHUD = value;
    save();
    changed(Setting::showSwitchHUD);
}

bool AppSettings::playSound() const {
    return config_.playSound;
}
void AppSettings::setPlaySound(bool value) {
    config_.playSound = value;
    save();
    changed(Setting::playSound);
}

bool AppSettings::showInDock() const {
    return config_.showInDock;
}
void AppSettings::setShowInDock(bool value) {
    config_.showInDock = value;
    save();
    if (onDockPolicyChanged) {
        onDockPolicyChanged();
    }
    changed(Setting::showInDock);
}

bool AppSettings::launchAtLogin() const {
    return config_.launchAtLogin;
}
void AppSettings::setLaunchAtLogin(bool value) {
    config_.launchAtLogin = value;
    save();
    syncLaunchAgent();
    changed(Setting::launchAtLogin);
}

bool AppSettings::doubleShiftEnabled() const {
    return config_.doubleShiftEnabled;
}
void AppSettings::setDoubleShiftEnabled(bool value) {
    config_.doubleShiftEnabled = value;
    save();
    changed(Setting::doubleShiftEnabled);
}

bool AppSettings::escUndoEnabled() const {
    return config_.escUndoEnabled;
}
void AppSettings::setEscUndoEnabled(bool value) {
    config_.escUndoEnabled = value;
    save();
    changed(Setting::escUndoEnabled);
}

bool AppSettings::autoCheckUpdates() const {
    return config_.autoCheckUpdates;
}
void AppSettings::setAutoCheckUpdates(bool value) {
    config_.autoCheckUpdates = value;
    save();
    changed(Setting::autoCheckUpdates);
}

bool AppSettings::autoInstallUpdates() const {
    return config_.autoInstallUpdates;
}
void AppSettings::setAutoInstallUpdates(bool value) {
    config_.autoInstallUpdates = value;
    save();
    changed(Setting::autoInstallUpdates);
}

SecondaryHotkey AppSettings::secondaryHotkey() const {
    return config_.secondaryHotkey;
}
void AppSettings::setSecondaryHotkey(SecondaryHotkey value) {
    config_.secondaryHotkey = value;
    save();
    changed(Setting::secondaryHotkey);
}

const std::vector<std::string>& AppSettings::excludedBundleIDs() const {
    return config_.excludedBundleIDs;
}
void AppSettings::setExcludedBundleIDs(std::vector<std::string> value) {
    config_.excludedBundleIDs = std::move(value);
    save();
    changed(Setting::excludedBundleIDs);
}

const std::vector<std::string>& AppSettings::userExceptions() const {
    return config_.userExceptions;
}
void AppSettings::setUserExceptions(std::vector<std::string> value) {
    config_.userExceptions = std::move(value);
    save();
    changed(Setting::userExceptions);
}

std::int64_t AppSettings::totalConversions() const {
    return config_.totalConversions;
}
void AppSettings::setTotalConversions(std::int64_t value) {
    config_.totalConversions = value;
    save();
    changed(Setting::totalConversions);
}

std::int64_t AppSettings::sessionConversions() const {
    return sessionConversions_;
}

const std::string& AppSettings::lastLayoutCyr() const {
    return config_.lastLayoutCyr;
}
void AppSettings::setLastLayoutCyr(std::string value) {
    config_.lastLayoutCyr = std::move(value);
    save();
    changed(Setting::lastLayoutCyr);
}

const std::string& AppSettings::lastLayoutLat() const {
    return config_.lastLayoutLat;
}
void AppSettings::setLastLayoutLat(std::string value) {
    config_.lastLayoutLat = std::move(value);
    save();
    changed(Setting::lastLayoutLat);
}

detection::StringSet AppSettings::userExceptionSet() const {
    detection::StringSet set;
    for (const auto& word : config_.userExceptions) {
        set.insert(text::toLower(word));
    }
    return set;
}

std::unordered_set<std::string> AppSettings::excludedBundleSet() const {
    return {config_.excludedBundleIDs.begin(), config_.excludedBundleIDs.end()};
}

void AppSettings::recordConversion() {
    sessionConversions_ += 1;
    config_.totalConversions += 1;
    save();
    changed(Setting::sessionConversions);
    changed(Setting::totalConversions);
}

void AppSettings::addUserException(std::string_view word) {
    const std::string w = text::toLower(trimmed(word));
    if (w.empty()) {
        return;
    }
    auto& list = config_.userExceptions;
    const bool known = std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
        return text::toLower(entry) == w;
    });
    if (known) {
        return;
    }
    list.insert(list.begin(), w);
    save();
    changed(Setting::userExceptions);
    qzLog("исключения: добавлено «" + w + "»");
}

void AppSettings::removeUserException(std::string_view word) {
    const std::string w = text::toLower(word);
    auto& list = config_.userExceptions;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& entry) { return text::toLower(entry) == w; }),
               list.end());
    save();
    changed(Setting::userExceptions);
}

void AppSettings::toggleExcludedBundle(std::string_view id) {
    if (id.empty()) {
        return;
    }
    auto& list = config_.excludedBundleIDs;
    const std::string key(id);
    if (std::find(list.begin(), list.end(), key) != list.end()) {
        list.erase(std::remove(list.begin(), list.end(), key), list.end());
        save();
        changed(Setting::excludedBundleIDs);
        qzLog("приложения: удалено из исключений " + key);
    } else {
        list.push_back(key);
        save();
        changed(Setting::excludedBundleIDs);
        qzLog("приложения: добавлено в исключения " + key);
    }
}

void AppSettings::syncLaunchAgent() {
    const auto& file = paths_.autostartFile;
    if (config_.launchAtLogin) {
        files::ensureDirectory(file.parent_path());
        const std::string exe = executablePath_.empty() ? fallbackExecutable : executablePath_;
        files::writeAtomically(file, autostartDesktopEntry(exe, launchAgentLabel));
        qzLog("launchAgent: записан " + file.string() + " -> " + exe);
        return;
    }
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        std::filesystem::remove(file, error);
        qzLog("launchAgent: удалён " + file.string());
    }
}

} // namespace qz::settings
