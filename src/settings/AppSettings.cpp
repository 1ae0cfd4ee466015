#include "settings/AppSettings.h"

#include "log/Files.h"
#include "log/Log.h"
#include "settings/DesktopEntry.h"
#include "settings/SettingFields.h"
#include "text/UnicodeText.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <type_traits>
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
    rememberDiskState();
    isLoading_ = false;
}

void AppSettings::changed(Setting which) {
    onChange.notify(which);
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
    rememberDiskState();
}

template <typename T> void AppSettings::assign(T PersistedConfig::*member, T value) {
    reloadIfChangedOnDisk();
    config_.*member = std::move(value);
    save();
    Setting id{};
    forEachSettingField([&](const auto& field) {
        if constexpr (std::is_same_v<typename std::decay_t<decltype(field)>::Type, T>) {
            if (field.member == member) {
                id = field.id;
            }
        }
    });
    assigned(id);
}

template void AppSettings::assign(bool PersistedConfig::*, bool);
template void AppSettings::assign(std::int64_t PersistedConfig::*, std::int64_t);
template void AppSettings::assign(std::string PersistedConfig::*, std::string);
template void AppSettings::assign(std::vector<std::string> PersistedConfig::*,
                                  std::vector<std::string>);
template void AppSettings::assign(SecondaryHotkey PersistedConfig::*, SecondaryHotkey);

void AppSettings::assigned(Setting which) {
    if (which == Setting::showInDock) {
        onDockPolicyChanged.notify();
    }
    if (which == Setting::launchAtLogin) {
        syncLaunchAgent();
    }
    changed(which);
}

SettingValue AppSettings::value(Setting id) const {
    if (id == Setting::sessionConversions) {
        return sessionConversions_;
    }
    SettingValue out;
    forEachSettingField([&](const auto& field) {
        if (field.id == id) {
            out = config_.*field.member;
        }
    });
    // The environment's overrides are what the program uses.
    if (id == Setting::updateServerURL) {
        out = updateServerURL();
    } else if (id == Setting::updatePublicKey) {
        out = updatePublicKey();
    }
    return out;
}

void AppSettings::setValue(Setting id, SettingValue value) {
    forEachSettingField([&](const auto& field) {
        using T = typename std::decay_t<decltype(field)>::Type;
        if (field.id == id) {
            if (auto* typed = std::get_if<T>(&value)) {
                assign(field.member, std::move(*typed));
            }
        }
    });
}

std::string AppSettings::updateServerURL() const {
    if (const char* url = std::getenv("QZ_RERADUVU_UPDATE_URL"); url && *url) {
        return url;
    }
    return config_.updateServerURL;
}

std::string AppSettings::updatePublicKey() const {
    if (const char* key = std::getenv("QZ_RERADUVU_UPDATE_KEY"); key && *key) {
        return key;
    }
    return config_.updatePublicKey;
}

AppSettings::DiskState AppSettings::diskStateOf(const std::filesystem::path& file) {
    std::error_code error;
    DiskState state;
    const auto modified = std::filesystem::last_write_time(file, error);
    if (error) {
        return state;
    }
    const auto size = std::filesystem::file_size(file, error);
    if (error) {
        return state;
    }
    state.modified = modified;
    state.size = size;
    state.exists = true;
    return state;
}

void AppSettings::rememberDiskState() {
    disk_ = diskStateOf(paths_.configFile);
}

bool AppSettings::reloadIfChangedOnDisk() {
    const DiskState now = diskStateOf(paths_.configFile);
    if (now == disk_) {
        return false;
    }
    disk_ = now;
    auto loaded = loadFrom(paths_.configFile);
    if (!loaded) {
        // Half-edited or removed: the next save writes the values in force.
        return false;
    }
    std::vector<Setting> differing;
    forEachSettingField([&](const auto& field) {
        if ((*loaded).*field.member != config_.*field.member) {
            differing.push_back(field.id);
        }
    });
    config_ = std::move(*loaded);
    // An edited value counts as assigned: the dock notice and the autostart entry follow it.
    for (Setting which : differing) {
        assigned(which);
    }
    return !differing.empty();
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
    reloadIfChangedOnDisk();
    sessionConversions_ += 1;
    config_.totalConversions += 1;
    save();
    changed(Setting::sessionConversions);
    changed(Setting::totalConversions);
}

void AppSettings::addUserException(std::string_view word) {
    reloadIfChangedOnDisk();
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
    reloadIfChangedOnDisk();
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
    reloadIfChangedOnDisk();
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

namespace qz::settings {

void AppSettings::refreshLaunchAgent() {
    if (!config_.launchAtLogin) {
        return;
    }
    const std::string exe = executablePath_.empty() ? fallbackExecutable : executablePath_;
    const auto current = files::readWholeFile(paths_.autostartFile);
    if (!current || *current != autostartDesktopEntry(exe, launchAgentLabel)) {
        syncLaunchAgent();
    }
}

} // namespace qz::settings
