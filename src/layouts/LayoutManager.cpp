#include "layouts/LayoutManager.h"

#include "layouts/Utf8Scalars.h"
#include "log/Log.h"
#include "settings/AppSettings.h"
#include "text/UnicodeText.h"

#include <algorithm>

namespace qz::layouts {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool firstLanguageStartsWith(const platform::InputSource& source, std::string_view prefix) {
    return !source.languages.empty() && startsWith(source.languages.front(), prefix);
}

std::string lastDotComponent(const std::string& id) {
    const auto dot = id.rfind('.');
    return dot == std::string::npos ? id : id.substr(dot + 1);
}

template <typename Predicate>
const platform::InputSource* firstWhere(const std::vector<platform::InputSource>& sources,
                                        Predicate predicate) {
    const auto it = std::find_if(sources.begin(), sources.end(), predicate);
    return it != sources.end() ? &*it : nullptr;
}

// The enabled layout a record entry names: by identifier, else by layout name
// (matched against identifiers first, then display names).
const platform::InputSource* recordedSource(const platform::SelectedSourceEntry& entry,
                                            const std::vector<platform::InputSource>& all) {
    const std::string id = entry.inputSourceId.value_or(std::string());
    if (const auto* byId = firstWhere(all, [&](const auto& s) { return s.id == id; })) {
        return byId;
    }
    if (!entry.keyboardLayoutName || entry.keyboardLayoutName->empty()) {
        return nullptr;
    }
    const std::string key = nameKey(*entry.keyboardLayoutName);
    if (const auto* byId = firstWhere(
            all, [&](const auto& s) { return nameKey(lastDotComponent(s.id)) == key; })) {
        return byId;
    }
    return firstWhere(all, [&](const auto& s) { return nameKey(s.localizedName) == key; });
}

} // namespace

std::string nameKey(std::string_view name) {
    const std::string lower = text::toLower(name);
    std::string key;
    for (const auto& s : scalars(lower)) {
        if (text::isLetter(s.bytes) || text::isNumber(s.bytes)) {
            key += s.bytes;
        }
    }
    return key;
}

Script scriptOf(const platform::InputSource& source) {
    if (firstLanguageStartsWith(source, "ru")) {
        return Script::cyrillic;
    }
    return source.asciiCapable ? Script::latin : Script::other;
}

LayoutManager::LayoutManager(platform::InputSources& sources, DynamicKeymap& keymap,
                             settings::AppSettings& settings, platform::MainQueue& mainQueue)
    : sources_(sources), keymap_(keymap), settings_(settings), mainQueue_(mainQueue) {
    if (!settings_.lastLayoutCyr().empty()) {
        lastUsedID_[true] = settings_.lastLayoutCyr();
    }
    if (!settings_.lastLayoutLat().empty()) {
        lastUsedID_[false] = settings_.lastLayoutLat();
    }
}

void LayoutManager::warmUp() {
    rebuildKeymap();
    qzLog(std::string("layout: DynamicKeymap ready=") + (keymap_.isReady() ? "true" : "false"));
}

std::vector<platform::InputSource> LayoutManager::enabledKeyboardSources() {
    auto sources = sources_.enabledKeyboardSources();
    std::erase_if(sources, [](const auto& s) { return !s.selectCapable; });
    return sources;
}

std::optional<std::string> LayoutManager::activeLayoutLanguage() {
    const auto record = sources_.selectedSourcesRecord();
    if (!record) {
        return std::nullopt;
    }
    if (nameToLang_.empty()) {
        for (const auto& source : sources_.enabledKeyboardSources()) {
            if (source.languages.empty()) {
                continue;
            }
            const std::string code = text::toUpper(source.languages.front().substr(0, 2));
            for (const auto& name : {source.localizedName, lastDotComponent(source.id)}) {
                if (!name.empty()) {
                    nameToLang_[nameKey(name)] = code;
                }
            }
        }
    }
    for (const auto& entry : *record) {
        const std::string name = entry.keyboardLayoutName ? *entry.keyboardLayoutName
                                 : entry.inputMode        ? *entry.inputMode
                                                          : std::string();
        if (name.empty()) {
            continue;
        }
        if (const auto it = nameToLang_.find(nameKey(name)); it != nameToLang_.end()) {
            return it->second;
        }
        if (name.find('.') != std::string::npos) {
            if (const auto it = nameToLang_.find(nameKey(lastDotComponent(name)));
                it != nameToLang_.end()) {
                return it->second;
            }
        }
    }
    return std::nullopt;
}

bool LayoutManager::currentIsCyrillic() {
    if (const auto code = activeLayoutLanguage()) {
        return startsWith(text::toLower(*code), "ru");
    }
    const auto current = sources_.current();
    return current && firstLanguageStartsWith(*current, "ru");
}

Script LayoutManager::currentScript() {
    const auto code = activeLayoutLanguage();
    if (!code) {
        const auto current = sources_.current();
        return current ? scriptOf(*current) : Script::latin;
    }
    if (*code == "RU") {
        return Script::cyrillic;
    }
    if (*code == "EN") {
        return Script::latin;
    }
    if (const auto it = scriptByCode_.find(*code); it != scriptByCode_.end()) {
        return it->second;
    }
    const std::string prefix = text::toLower(*code);
    const auto sources = enabledKeyboardSources();
    const auto* match =
        firstWhere(sources, [&](const auto& s) { return firstLanguageStartsWith(s, prefix); });
    const Script script = match ? scriptOf(*match) : Script::latin;
    scriptByCode_[*code] = script;
    return script;
}

bool LayoutManager::selectLayout(bool cyrillic) {
    if (!mainQueue_.isMainThread()) {
        bool result = false;
        mainQueue_.runSync([&] { result = selectLayout(cyrillic); });
        return result;
    }
    const auto sources = enabledKeyboardSources();
    const Script wanted = cyrillic ? Script::cyrillic : Script::latin;
    const platform::InputSource* candidate = nullptr;
    if (const auto last = lastUsedID_.find(cyrillic); last != lastUsedID_.end()) {
        candidate = firstWhere(
            sources, [&](const auto& s) { return s.id == last->second && scriptOf(s) == wanted; });
    }
    if (!candidate && cyrillic) {
        candidate =
            firstWhere(sources, [](const auto& s) { return firstLanguageStartsWith(s, "ru"); });
        if (!candidate) {
            qzLog("layout: не найдена кириллическая раскладка");
            return false;
        }
    }
    if (!candidate) {
        candidate =
            firstWhere(sources, [](const auto& s) { return firstLanguageStartsWith(s, "en"); });
        if (!candidate) {
            candidate = firstWhere(sources, [](const auto& s) { return s.asciiCapable; });
        }
        if (!candidate) {
            qzLog("layout: не найдена латинская раскладка");
            return false;
        }
    }
    const std::string id = candidate->id;
    if (sources_.select(id) != 0) {
        qzLog("layout: раскладка не переключилась");
        return false;
    }
    ownSelection_ = cyrillic;
    if (!id.empty()) {
        remember(cyrillic, id);
    }
    verifySelect(cyrillic, id);
    return true;
}

void LayoutManager::verifySelect(bool cyrillic, std::string sourceId) {
    // Some desktops accept a switch and then do not perform it; check once.
    mainQueue_.postAfter(verifyDelay, lifetime_.guard([this, cyrillic, id = std::move(sourceId)] {
        if (ownSelection_ != cyrillic) {
            return;
        }
        const auto code = activeLayoutLanguage();
        if (!code) {
            return;
        }
        if ((*code == "RU") != cyrillic) {
            sources_.select(id);
        }
    }));
}

void LayoutManager::noteExternalLayoutChange() {
    ownSelection_.reset();
    const auto all = sources_.enabledKeyboardSources();
    std::optional<platform::InputSource> selected;
    if (const auto record = sources_.selectedSourcesRecord()) {
        for (const auto& entry : *record) {
            if (const auto* match = recordedSource(entry, all)) {
                selected = *match;
                break;
            }
        }
    }
    if (!selected) {
        selected = sources_.current();
    }
    if (!selected || selected->id.empty()) {
        return;
    }
    if (const Script script = scriptOf(*selected); script != Script::other) {
        remember(script == Script::cyrillic, selected->id);
    }
    rebuildKeymap();
}

void LayoutManager::remember(bool cyrillic, const std::string& id) {
    if (const auto last = lastUsedID_.find(cyrillic);
        last != lastUsedID_.end() && last->second == id) {
        return;
    }
    lastUsedID_[cyrillic] = id;
    if (cyrillic) {
        settings_.set(&settings::PersistedConfig::lastLayoutCyr, id);
    } else {
        settings_.set(&settings::PersistedConfig::lastLayoutLat, id);
    }
}

void LayoutManager::rebuildKeymap() {
    keymap_.rebuild(settings_.lastLayoutLat(), settings_.lastLayoutCyr());
}

} // namespace qz::layouts
