#include "layouts/DynamicKeymap.h"

#include "detection/Keymap.h"
#include "text/UnicodeText.h"

#include <array>
#include <string_view>
#include <vector>

namespace qz::layouts {
namespace {

bool isCyrillic(std::string_view c) {
    const auto parts = text::scalars(c);
    if (parts.empty()) {
        return false;
    }
    for (const auto& s : parts) {
        if (s.value < 0x0400 || s.value > 0x04FF) {
            return false;
        }
    }
    return true;
}

bool isLatin(std::string_view c) {
    if (c.empty()) {
        return false;
    }
    for (const char ch : c) {
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) {
            return false;
        }
    }
    return true;
}

bool isOneCharacter(std::string_view s) {
    return text::graphemeCount(s) == 1;
}

void addAliases(detection::CharMap& map, const std::string& ascii,
                std::initializer_list<std::string_view> aliases) {
    const auto it = map.find(ascii);
    if (it == map.end()) {
        return;
    }
    const std::string value = it->second;
    for (const auto alias : aliases) {
        map.try_emplace(std::string(alias), value);
    }
}

// Picks one layout of a script: the preferred one when enabled; otherwise, with
// no preference the last candidate, with a stale preference the first.
struct Choice {
    std::optional<std::string> preferred;
    std::optional<std::string> fallback;

    void offer(const std::string& id, const std::string& prefer) {
        if (id == prefer) {
            preferred = id;
        } else if (!preferred) {
            if (prefer.empty() || !fallback) {
                fallback = id;
            }
        }
    }
    std::optional<std::string> result() const { return preferred ? preferred : fallback; }
};

} // namespace

DynamicKeymap::DynamicKeymap(platform::InputSources& sources, platform::KeyTranslator& translator)
    : sources_(sources), translator_(translator),
      enToRu_(std::make_shared<const detection::CharMap>()),
      ruToEn_(std::make_shared<const detection::CharMap>()) {}

DynamicKeymap::~DynamicKeymap() {
    if (installedProvider_) {
        detection::Keymap::setLiveTableProvider({});
    }
}

std::string DynamicKeymap::keyText(const std::string& sourceId, platform::KeyCode keyCode,
                                   bool shift) {
    const auto first = translator_.translate(sourceId, keyCode, shift, 0);
    if (!first.text.empty()) {
        return first.text;
    }
    // A dead key: its second press types the character itself.
    return translator_.translate(sourceId, keyCode, shift, first.deadKeyState).text;
}

void DynamicKeymap::rebuild(const std::string& preferLat, const std::string& preferCyr) {
    const auto sources = sources_.enabledKeyboardSources();
    if (sources.empty()) {
        return;
    }
    Choice latin;
    Choice cyrillic;
    for (const auto& source : sources) {
        if (!source.selectCapable || !source.hasKeyLayout) {
            continue;
        }
        const std::string a = keyText(source.id, KEY_A, false);
        if (a.empty()) {
            continue;
        }
        const std::string_view c = text::graphemes(a).front();
        if (isCyrillic(c)) {
            cyrillic.offer(source.id, preferCyr);
        } else if (isLatin(c)) {
            latin.offer(source.id, preferLat);
        }
    }
    const auto latinId = latin.result();
    const auto cyrillicId = cyrillic.result();
    if (!latinId || !cyrillicId) {
        return;
    }
    auto [toRu, toEn] = buildTables(*latinId, *cyrillicId);
    if (toRu.empty()) {
        return;
    }
    auto newToRu = std::make_shared<const detection::CharMap>(std::move(toRu));
    auto newToEn = std::make_shared<const detection::CharMap>(std::move(toEn));
    enToRu_ = newToRu;
    ruToEn_ = newToEn;
    detection::Keymap::setLiveTableProvider(
        [newToRu, newToEn](bool toCyrillic) -> detection::LiveTable {
            if (newToRu->empty()) {
                return nullptr;
            }
            return toCyrillic ? newToRu : newToEn;
        });
    installedProvider_ = true;
}

std::pair<detection::CharMap, detection::CharMap>
DynamicKeymap::buildTables(const std::string& latinId, const std::string& cyrillicId) {
    const bool hasKey102nd = translator_.hasKey102nd();
    detection::CharMap toRu;
    detection::CharMap toEn;
    std::optional<platform::KeyCode> yoKey;
    // The main block first: a character it shares with the ISO key ("<" on US) is typed
    // on the main block, so that key's reading wins. Only ISO keyboards have the extra
    // key; elsewhere its table entry is a phantom.
    std::vector<platform::KeyCode> keys(platform::characterKeys.begin(),
                                        platform::characterKeys.end());
    if (hasKey102nd) {
        keys.push_back(KEY_102ND);
    }
    for (const platform::KeyCode key : keys) {
        for (const bool shift : {false, true}) {
            const std::string l = keyText(latinId, key, shift);
            const std::string r = keyText(cyrillicId, key, shift);
            if (!isOneCharacter(l) || !isOneCharacter(r) || l == r) {
                continue;
            }
            toRu.try_emplace(l, r);
            if (toEn.try_emplace(r, l).second && r == "ё" && !shift && !yoKey) {
                yoKey = key;
            }
        }
    }
    // Some Cyrillic layouts put capital Ё only on the ISO key; on keyboards without
    // it, Shift on the ё key stands for Ё.
    if (!hasKey102nd && !toEn.contains("Ё") && yoKey) {
        const auto iso = translator_.translate(cyrillicId, KEY_102ND, true, 0);
        if (iso.text == "Ё") {
            const std::string l = keyText(latinId, *yoKey, true);
            if (isOneCharacter(l) && l != "Ё") {
                toEn["Ё"] = l;
            }
        }
    }
    addAliases(toRu, "'", {"\u2019", "\u2018", "\u00B4", "\u2032"});
    addAliases(toRu, "\"", {"\u201C", "\u201D", "\u201F"});
    return {std::move(toRu), std::move(toEn)};
}

bool DynamicKeymap::isReady() const {
    return !enToRu_->empty();
}

const detection::CharMap& DynamicKeymap::enToRu() const {
    return *enToRu_;
}

const detection::CharMap& DynamicKeymap::ruToEn() const {
    return *ruToEn_;
}

} // namespace qz::layouts
