#include "layouts/LayoutManager.h"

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

template <typename Predicate>
const platform::InputSource* firstWhere(const std::vector<platform::InputSource>& sources,
                                        Predicate predicate) {
    const auto it = std::find_if(sources.begin(), sources.end(), predicate);
    return it != sources.end() ? &*it : nullptr;
}

} // namespace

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

std::optional<std::string> LayoutManager::currentLanguage() {
    const auto current = sources_.current();
    if (!current || current->languages.empty()) {
        return std::nullopt;
    }
    return text::toUpper(current->languages.front().substr(0, 2));
}

bool LayoutManager::currentIsCyrillic() {
    const auto code = currentLanguage();
    return code && *code == "RU";
}

Script LayoutManager::currentScript() {
    const auto code = currentLanguage();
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
    if (const int status = sources_.select(id); status != 0) {
        if (status != platform::InputSources::switchingUnsupported) {
            qzLog("layout: раскладка не переключилась");
        } else if (!saidSwitchingUnsupported_) {
            // The desktop will not change its mind: once is enough, not once per word.
            saidSwitchingUnsupported_ = true;
            qzLog("layout: рабочий стол не даёт программам переключать раскладку — слова "
                  "исправляются, раскладку переключайте сами");
        }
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
        const auto code = currentLanguage();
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
    const auto selected = sources_.current();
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
