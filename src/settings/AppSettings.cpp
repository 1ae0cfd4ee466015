/*
 * Holds the program's settings in memory and mirrors them to a configuration file and a second
 * copy. The setters that write a value first take in any edit made to the file on disk, then
 * change config_, save both files and notify listeners, so a hand edit to one setting survives the
 * program changing another. Listeners therefore run when the new value is already in config_ and
 * the write has been attempted.
 */
#include "settings/AppSettings.h"

#include "log/Files.h"
#include "log/Log.h"
#include "settings/ConfigFiles.h"
#include "settings/DesktopEntry.h"
#include "settings/SettingFields.h"
#include "text/UnicodeText.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <type_traits>
#include <utility>

namespace qz::settings {

namespace {

// Used for the autostart entry when the constructor was given no executable path.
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
    // The clusters are treated as consecutive views into the word, so one span from the first kept
    // cluster to the end of the last also keeps inner spaces: "  foo bar " gives "foo bar".
    const char* begin = clusters[first].data();
    const char* end = clusters[last - 1].data() + clusters[last - 1].size();
    return std::string(begin, end);
}

// A list assigned whole keeps at most the entries a file may hold.
template <typename T> void limitEntries(T& value, std::size_t maxEntries) {
    // For fields that are not string lists this compiles to nothing. A maxEntries of 0 means no
    // limit, and an overlong list loses its tail.
    if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        if (maxEntries > 0 && value.size() > maxEntries) {
            value.resize(maxEntries);
        }
    }
}

} // namespace

// config_ starts as the defaults, which stay in force if load() finds nothing usable. The disk
// state is remembered after loading, so the first setter does not read the same file again, and
// clearing isLoading_ last is what lets save() write.
AppSettings::AppSettings(SettingsPaths paths, std::string executablePath)
    : paths_(std::move(paths)), executablePath_(std::move(executablePath)),
      config_(PersistedConfig::defaults()) {
    files::ensureDirectory(paths_.configFile.parent_path());
    load();
    rememberDiskState();
    isLoading_ = false;
}

// Tries the main file, then the second copy, and otherwise leaves the defaults in config_. A file
// that is merely absent is passed over silently, so a first start with neither file logs no
// problem. Nothing is written back here; the main file gets the values taken from the copy at the
// next save.
void AppSettings::load() {
    auto first = readConfigFile(paths_.configFile);
    if (first.state == ConfigRead::State::decoded) {
        logDecodeReport(paths_.configFile, first.report);
        config_ = std::move(first.config);
        return;
    }
    auto second = readConfigFile(paths_.secondCopyFile);
    if (first.state == ConfigRead::State::unreadable) {
        keepUnreadable(paths_.configFile, first.problem);
    }
    if (second.state == ConfigRead::State::decoded) {
        logDecodeReport(paths_.secondCopyFile, second.report);
        config_ = std::move(second.config);
        if (first.state == ConfigRead::State::unreadable) {
            qzLog("настройки: взяты значения второй копии " + paths_.secondCopyFile.string());
        }
        return;
    }
    // The copy cannot be read either: the defaults' first save must not erase it unseen.
    if (second.state == ConfigRead::State::unreadable) {
        keepUnreadable(paths_.secondCopyFile, second.problem);
    }
    if (first.state == ConfigRead::State::unreadable ||
        second.state == ConfigRead::State::unreadable) {
        qzLog("настройки: взяты значения по умолчанию");
    }
}

void AppSettings::keepUnreadable(const std::filesystem::path& file, const std::string& problem) {
    const auto copy = keepBadFile(file, std::time(nullptr));
    qzLog("настройки: " + file.string() + " не прочитан (" + problem + "); " +
          (copy.empty() ? "копию сохранить не удалось" : "сохранён как " + copy.string()));
    // Only the first problem becomes the notice. load() handles the main file before the copy, so
    // when both are unreadable the notice names the main one.
    if (loadNotice_.empty()) {
        loadNotice_ = "Файл настроек " + file.filename().string() + " не прочитан (" + problem +
                      ")" +
                      (copy.empty() ? "." : " и сохранён как " + copy.filename().string() + ".");
    }
}

void AppSettings::changed(Setting which) {
    // The cached set is dropped before listeners run, so one that asks for userExceptionSet() gets
    // it rebuilt from the new list.
    if (which == Setting::userExceptions) {
        exceptionSet_.reset();
    }
    onChange.notify(which);
}

void AppSettings::save() {
    if (isLoading_) {
        return;
    }
    const std::string bytes = encodeConfig(config_);
    // An empty encoding is not written, which leaves both files as they were.
    if (bytes.empty()) {
        return;
    }
    // The copy goes first and the main file second, so an interruption between the two leaves the
    // main file with its previous contents.
    files::ensureDirectory(paths_.secondCopyFile.parent_path());
    files::writeAtomically(paths_.secondCopyFile, bytes);
    files::ensureDirectory(paths_.configFile.parent_path());
    files::writeAtomically(paths_.configFile, bytes);
    // Records the program's own write, which the next reloadIfChangedOnDisk() would otherwise take
    // for an outside edit.
    rememberDiskState();
}

// Assigns one field through its member pointer. The field table is searched for that member to
// learn its Setting id and list limit, then the value is stored, saved and announced.
template <typename T>
void AppSettings::set(T PersistedConfig::*member, std::type_identity_t<T> value) {
    reloadIfChangedOnDisk();
    Setting id{};
    forEachSettingField([&](const auto& field) {
        // Member pointers of different types cannot be compared, so the type test has to be made
        // at compile time, before the comparison below.
        if constexpr (std::is_same_v<typename std::decay_t<decltype(field)>::Type, T>) {
            if (field.member == member) {
                id = field.id;
                limitEntries(value, field.maxEntries);
            }
        }
    });
    config_.*member = std::move(value);
    save();
    assigned(id);
}

// The template's body is visible only in this source file; these instantiations give callers
// elsewhere something to link against.
template void AppSettings::set(bool PersistedConfig::*, bool);
template void AppSettings::set(std::int64_t PersistedConfig::*, std::int64_t);
template void AppSettings::set(std::string PersistedConfig::*, std::string);
template void AppSettings::set(std::vector<std::string> PersistedConfig::*,
                               std::vector<std::string>);
template void AppSettings::set(SecondaryHotkey PersistedConfig::*, SecondaryHotkey);

// Runs the side effects tied to particular settings before the general notification. It reads
// config_, so the new value must already be stored there.
void AppSettings::assigned(Setting which) {
    if (which == Setting::showTaskbarEntry) {
        onTaskbarEntryChanged.notify();
    }
    if (which == Setting::launchAtLogin) {
        syncAutostartEntry();
    }
    changed(which);
}

SettingValue AppSettings::value(Setting id) const {
    // The session count is kept outside config_ and is not saved with it.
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

// Finds the field by id and assigns it only if the variant holds exactly that field's type; a bool
// given for a string setting changes nothing.
void AppSettings::setValue(Setting id, SettingValue value) {
    forEachSettingField([&](const auto& field) {
        using T = typename std::decay_t<decltype(field)>::Type;
        if (field.id == id) {
            if (auto* typed = std::get_if<T>(&value)) {
                set(field.member, std::move(*typed));
            }
        }
    });
}

std::string AppSettings::updateServerURL() const {
    // A variable that is set but empty counts as unset. The override is returned without being
    // stored in config_.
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

// The fields are filled in only after both queries succeed, so a missing or inaccessible file
// gives a default DiskState, not a half-filled one.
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

// Compares modification time, size and existence with the remembered state, and reads the file
// only when they differ. Returns true only if some setting's value really changed, so a rewrite
// with equal values returns false.
bool AppSettings::reloadIfChangedOnDisk() {
    const DiskState now = diskStateOf(paths_.configFile);
    if (now == disk_) {
        return false;
    }
    // Stored before the file is read and listeners run. A setter called by a listener then finds
    // no change and does not reload again, and a broken file is reported once instead of at every
    // setter.
    disk_ = now;
    auto read = readConfigFile(paths_.configFile);
    if (read.state != ConfigRead::State::decoded) {
        // Broken by a hand edit, or removed: the next save writes the values in force, so a
        // broken edit is kept aside first.
        if (read.state == ConfigRead::State::unreadable) {
            keepUnreadable(paths_.configFile, read.problem);
        }
        return false;
    }
    logDecodeReport(paths_.configFile, read.report);
    // The differences are collected while both versions exist, and announced only after config_ is
    // replaced, so listeners see the complete new configuration. If the file changes two values,
    // two notifications follow.
    std::vector<Setting> differing;
    forEachSettingField([&](const auto& field) {
        if (read.config.*field.member != config_.*field.member) {
            differing.push_back(field.id);
        }
    });
    config_ = std::move(read.config);
    // An edited value counts as assigned: the dock notice and the autostart entry follow it.
    for (Setting which : differing) {
        assigned(which);
    }
    return !differing.empty();
}

// Built on first use and kept until changed() drops it. Words are lowercased here because the
// stored list may hold capitals from a hand edit. The returned reference must not be kept across a
// change to the exceptions.
const detection::StringSet& AppSettings::userExceptionSet() const {
    if (!exceptionSet_) {
        detection::StringSet set;
        set.reserve(config_.userExceptions.size());
        for (const auto& word : config_.userExceptions) {
            set.insert(text::toLower(word));
        }
        exceptionSet_ = std::move(set);
    }
    return *exceptionSet_;
}

// Built anew on each call, with the ids taken as they are, so matching is case-sensitive.
std::unordered_set<std::string> AppSettings::excludedAppSet() const {
    return {config_.excludedApps.begin(), config_.excludedApps.end()};
}

void AppSettings::recordConversion() {
    // The count continues from the file: if it was edited to 120, this conversion makes it 121.
    reloadIfChangedOnDisk();
    sessionConversions_ += 1;
    config_.totalConversions += 1;
    save();
    changed(Setting::sessionConversions);
    changed(Setting::totalConversions);
}

void AppSettings::addUserException(std::string_view word) {
    reloadIfChangedOnDisk();
    // Trimmed and lowercased before the checks, so " Foo " is stored as "foo", and a word of
    // whitespace alone is dropped.
    const std::string w = text::toLower(trimmed(word));
    if (w.empty()) {
        return;
    }
    // Checked before the limit, so repeating a known word when the list is full is not logged as a
    // failure.
    if (detection::contains(userExceptionSet(), w)) {
        return;
    }
    auto& list = config_.userExceptions;
    if (list.size() >= ConfigLimits::maxUserExceptions) {
        qzLog("исключения: список полон (" + std::to_string(list.size()) + " слов), «" + w +
              "» не добавлено");
        return;
    }
    // New words go to the front, which keeps the list newest first.
    list.insert(list.begin(), w);
    save();
    changed(Setting::userExceptions);
    qzLog("исключения: добавлено «" + w + "»");
}

void AppSettings::removeUserException(std::string_view word) {
    reloadIfChangedOnDisk();
    const std::string w = text::toLower(word);
    auto& list = config_.userExceptions;
    // Entries are lowercased for the comparison, so removing "foo" also takes out "Foo" and any
    // duplicates. The word itself is not trimmed here.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& entry) { return text::toLower(entry) == w; }),
               list.end());
    save();
    changed(Setting::userExceptions);
}

void AppSettings::toggleExcludedApp(std::string_view id) {
    if (id.empty()) {
        return;
    }
    reloadIfChangedOnDisk();
    auto& list = config_.excludedApps;
    const std::string key(id);
    // Removal is tried before the limit is looked at, so an application can still be taken off a
    // full list. Every copy of the id goes, since one left behind would keep it excluded.
    if (std::find(list.begin(), list.end(), key) != list.end()) {
        list.erase(std::remove(list.begin(), list.end(), key), list.end());
        save();
        changed(Setting::excludedApps);
        qzLog("приложения: удалено из исключений " + key);
    } else if (list.size() >= ConfigLimits::maxExcludedApps) {
        qzLog("приложения: список полон (" + std::to_string(list.size()) + "), не добавлено " +
              key);
    } else {
        list.push_back(key);
        save();
        changed(Setting::excludedApps);
        qzLog("приложения: добавлено в исключения " + key);
    }
}

// Makes the autostart file match launchAtLogin: written when on, removed when off.
void AppSettings::syncAutostartEntry() {
    const auto& file = paths_.autostartFile;
    if (config_.launchAtLogin) {
        files::ensureDirectory(file.parent_path());
        const std::string exe = executablePath_.empty() ? fallbackExecutable : executablePath_;
        files::writeAtomically(file, autostartDesktopEntry(exe, autostartId));
        qzLog("autostart: записан " + file.string() + " -> " + exe);
        return;
    }
    // The error_code overloads keep a filesystem failure from throwing out of a settings change.
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        std::filesystem::remove(file, error);
        qzLog("autostart: удалён " + file.string());
    }
}

} // namespace qz::settings

namespace qz::settings {

// Rewrites the entry only when it is missing or its text differs, for example after the executable
// has moved. The path is chosen as in syncAutostartEntry(), so an entry that is up to date
// compares equal. With the setting off, an existing file is left alone.
void AppSettings::refreshAutostartEntry() {
    if (!config_.launchAtLogin) {
        return;
    }
    const std::string exe = executablePath_.empty() ? fallbackExecutable : executablePath_;
    const auto current = files::readWholeFile(paths_.autostartFile);
    if (!current || *current != autostartDesktopEntry(exe, autostartId)) {
        syncAutostartEntry();
    }
}

} // namespace qz::settings
