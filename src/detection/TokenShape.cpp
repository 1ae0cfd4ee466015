#include "detection/TokenShape.h"

#include "detection/Keymap.h"
#include "detection/LayoutData.h"
#include "detection/WordLists.h"
#include "text/UnicodeText.h"

#include <array>
#include <cctype>
#include <string_view>

namespace qz::detection {
namespace {

bool mapsToLetter(const CharMap& table, std::string_view character) {
    const auto it = table.find(character);
    if (it == table.end() || it->second.empty()) {
        return false;
    }
    return text::isLetter(text::graphemes(it->second).front());
}

bool isLetterOrNumberKey(std::string_view character) {
    return LayoutDetector::isLayoutLetter(character) || text::isNumber(character);
}

bool oneOf(std::string_view character, std::initializer_list<std::string_view> options) {
    for (const auto option : options) {
        if (character == option) {
            return true;
        }
    }
    return false;
}

bool isEmoticonMouth(std::string_view character) {
    return oneOf(character, {")", "(", "|", "/", "\\", "*", "$", "@", "[", "]", "{", "}", "3"});
}

bool startsWith(std::string_view token, std::string_view prefix) {
    return token.starts_with(prefix);
}

bool containsText(std::string_view token, std::string_view part) {
    return token.find(part) != std::string_view::npos;
}

} // namespace

ContextHint contextHintOf(std::optional<std::string_view> prev) {
    if (!prev || prev->empty()) {
        return ContextHint::none;
    }
    if (text::hasCyrillic(*prev)) {
        return ContextHint::cyrillic;
    }
    if (text::hasLatinLetter(*prev)) {
        return ContextHint::latin;
    }
    return ContextHint::none;
}

std::optional<std::string>
HyphenTokenShape::linguisticCore(std::string_view word,
                                 const std::function<bool(std::string_view)>& isLayoutLetter) {
    const auto chars = text::graphemes(word);
    const auto qualifies = [&](std::string_view character) {
        return isLayoutLetter(character) || text::isNumber(character);
    };
    std::size_t first = chars.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (qualifies(chars[i])) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first == chars.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if ((i < first || i > last) && chars[i] == "-") {
            return std::nullopt;
        }
    }
    std::size_t hyphens = 0;
    std::size_t segmentLength = 0;
    for (std::size_t i = first; i <= last; ++i) {
        if (chars[i] == "-") {
            if (segmentLength == 0) {
                return std::nullopt;
            }
            ++hyphens;
            segmentLength = 0;
        } else if (isLayoutLetter(chars[i])) {
            ++segmentLength;
        } else {
            return std::nullopt;
        }
    }
    if (hyphens == 0 || segmentLength == 0) {
        return std::nullopt;
    }
    const auto begin = static_cast<std::size_t>(chars[first].data() - word.data());
    const auto end =
        static_cast<std::size_t>(chars[last].data() + chars[last].size() - word.data());
    return std::string(word.substr(begin, end - begin));
}

namespace LayoutDetector {

bool isLayoutLetter(std::string_view character) {
    return text::isLetter(character) || mapsToLetter(Keymap::enToRu(), character) ||
           mapsToLetter(Keymap::ruToEn(), character);
}

std::string_view letterCore(std::string_view word) {
    const auto chars = text::graphemes(word);
    std::size_t first = 0;
    while (first < chars.size() && !isLetterOrNumberKey(chars[first])) {
        ++first;
    }
    std::size_t end = chars.size();
    while (end > first && !isLetterOrNumberKey(chars[end - 1])) {
        --end;
    }
    if (first == end) {
        return {};
    }
    const auto begin = static_cast<std::size_t>(chars[first].data() - word.data());
    const auto stop =
        static_cast<std::size_t>(chars[end - 1].data() + chars[end - 1].size() - word.data());
    return word.substr(begin, stop - begin);
}

std::optional<std::vector<std::string>> deElongated(std::string_view word) {
    std::string upToTwo;
    std::string single;
    bool elongated = false;
    std::string_view previous;
    std::size_t run = 0;
    for (const std::string_view character : text::graphemes(word)) {
        run = (run > 0 && character == previous) ? run + 1 : 1;
        previous = character;
        if (run <= 2) {
            upToTwo += character;
        }
        if (run == 1) {
            single += character;
        }
        elongated = elongated || run >= 3;
    }
    if (!elongated) {
        return std::nullopt;
    }
    if (upToTwo == single) {
        return std::vector<std::string>{single};
    }
    return std::vector<std::string>{upToTwo, single};
}

bool hasValidSourceBeforeTrailingPunctuation(const LayoutData& data, std::string_view word,
                                             const StringSet& forced) {
    const std::string lowered = text::toLower(word);
    const std::string_view core = Keymap::core(lowered);
    if (core == lowered || text::graphemeCount(core) < 2) {
        return false;
    }
    const bool cyrillic = text::hasCyrillic(core);
    const bool latin = text::hasLatinLetter(core);
    if (cyrillic == latin) {
        return false;
    }
    if (contains(LayoutDetector::forceSwap(), core) || contains(forced, core)) {
        return true;
    }
    if (latin) {
        if (contains(ExtraWords::techLatinTokens(), core)) {
            return true;
        }
        if (contains(ExtraWords::forceRuAmb(), core)) {
            return false;
        }
    }
    const WordSet& dictionary = cyrillic ? data.wordsRu() : data.wordsEn();
    if (dictionary.contains(core)) {
        return true;
    }
    if (const auto variants = deElongated(core)) {
        for (const auto& v : *variants) {
            if (dictionary.contains(v)) {
                return true;
            }
        }
    }
    return false;
}

bool isEmoticon(std::string_view word) {
    auto chars = text::graphemes(word);
    while (!chars.empty() && oneOf(chars.back(), {".", ",", "!", "?", "\u2026"})) {
        chars.pop_back();
    }
    if (chars.empty()) {
        return false;
    }
    const std::string_view eyes = chars.front();
    std::size_t restStart = 1;
    if (chars.size() - restStart >= 2 && oneOf(chars[restStart], {"-", "~", "^", "'"})) {
        ++restStart;
    }
    if (chars.size() - restStart != 1) {
        return false;
    }
    const std::string_view mouth = chars[restStart];
    if (eyes == ":" || eyes == "=") {
        return text::isLetter(mouth) || isEmoticonMouth(mouth);
    }
    if (eyes == ";" || eyes == "8") {
        return (text::isLetter(mouth) && text::isUppercase(mouth)) || isEmoticonMouth(mouth);
    }
    if (eyes == "X" || eyes == "x") {
        return mouth == "D" || mouth == "d";
    }
    return false;
}

bool hasDomainSuffix(std::string_view word) {
    static constexpr std::array<std::string_view, 11> domainSuffixes = {
        ".ru", ".com", ".org", ".io", ".site", ".net", ".dev", ".app", ".ai", ".rf", ".рф"};
    if (word.find('.') == std::string_view::npos) {
        return false;
    }
    const std::string w = text::toLower(word);
    if (w.ends_with(".")) {
        return false;
    }
    // A suffix ends the name: at the end of the token (before trailing
    // punctuation) or before a path or port.
    const std::string_view name = Keymap::core(w);
    for (const auto suffix : domainSuffixes) {
        for (auto at = name.find(suffix); at != std::string_view::npos;
             at = name.find(suffix, at + 1)) {
            const std::size_t end = at + suffix.size();
            if (end == name.size() || name[end] == '/' || name[end] == ':') {
                return true;
            }
        }
    }
    return false;
}

bool isTechnicalToken(std::string_view word) {
    return hasTechnicalShape(word) || hasDomainSuffix(word);
}

bool hasTechnicalShape(std::string_view word) {
    const std::string w = text::toLower(word);
    if (containsText(w, "://") || startsWith(w, "www.") || containsText(w, "@") ||
        containsText(w, "_") || containsText(w, "--") || startsWith(w, "/") ||
        startsWith(w, "~/") || startsWith(w, "./") || startsWith(w, "%")) {
        return true;
    }
    return false;
}

bool isCommandOption(std::string_view word) {
    // A hyphen right before a Latin letter at the start, perhaps in brackets: "-e", "(-R)".
    std::size_t i = 0;
    while (i < word.size() && (word[i] == '(' || word[i] == '[' || word[i] == '"')) {
        ++i;
    }
    return i + 1 < word.size() && word[i] == '-' &&
           std::isalpha(static_cast<unsigned char>(word[i + 1])) != 0;
}

bool isDottedAbbreviation(std::string_view word) {
    // Single letters each followed by a dot ("e.g.", "U.N.", "т.е."), the last
    // dot optional after two or more ("a.b.c.d"); a lone capital with its dot ("N.").
    if (word.find('.') == std::string_view::npos) {
        return false;
    }
    std::string_view core = letterCore(word);
    while (core.ends_with(",") || core.ends_with(";")) {
        core.remove_suffix(1);
    }
    const auto chars = text::graphemes(core);
    std::size_t letters = 0;
    std::size_t i = 0;
    while (i < chars.size()) {
        if (!text::isLetter(chars[i])) {
            return false;
        }
        ++letters;
        ++i;
        if (i < chars.size()) {
            if (chars[i] != ".") {
                return false;
            }
            ++i;
        }
    }
    const bool endsWithDot = core.ends_with(".");
    if (letters >= 2) {
        return true;
    }
    return letters == 1 && endsWithDot && text::isUppercase(chars.front());
}

bool isCamelCaseIdentifier(std::string_view word) {
    if (!text::hasLatinLetter(word) || text::hasCyrillic(word)) {
        return false;
    }
    const auto chars = text::graphemes(word);
    if (chars.size() < 3 || !text::isLowercase(chars.front())) {
        return false;
    }
    bool laterUppercase = false;
    std::size_t lowercase = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        laterUppercase = laterUppercase || (i > 0 && text::isUppercase(chars[i]));
        lowercase += text::isLowercase(chars[i]) ? 1 : 0;
    }
    return laterUppercase && lowercase >= 2;
}

bool isJCUKENSwap(std::string_view source, std::string_view target) {
    std::string reading;
    const CharMap& table = Keymap::ruToEn();
    for (const std::string_view character : text::graphemes(source)) {
        const auto it = table.find(character);
        if (it == table.end()) {
            return false;
        }
        reading += it->second;
    }
    return text::toLower(reading) == target;
}

bool isTechTokenFromCyrillic(std::string_view source, std::string_view target) {
    return contains(ExtraWords::techFromCyrillic(), target) && isJCUKENSwap(source, target);
}

bool isNumericToken(std::optional<std::string_view> input) {
    if (!input || input->empty()) {
        return false;
    }
    bool hasNumber = false;
    for (const std::string_view character : text::graphemes(*input)) {
        if (text::isNumber(character)) {
            hasNumber = true;
        } else if (!oneOf(character, {",", ".", "-", "\u2013", "/"})) {
            return false;
        }
    }
    return hasNumber;
}

bool isImpossibleRussianSpelling(std::string_view word) {
    const std::string lowered = text::toLower(word);
    const auto chars = text::graphemes(lowered);
    if (chars.size() < 2) {
        return false;
    }
    bool allEqual = true;
    for (const auto character : chars) {
        allEqual = allEqual && character == chars.front();
    }
    if (allEqual) {
        return false;
    }
    if (chars.front() == "ь" || chars.front() == "ы") {
        return true;
    }
    for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
        const std::string_view a = chars[i];
        const std::string_view b = chars[i + 1];
        if (a == b && oneOf(a, {"ь", "ы", "й", "щ"})) {
            return true;
        }
        if (contains(LayoutDetector::ruVowels(), a) && (b == "ь" || b == "ы")) {
            return true;
        }
    }
    return false;
}

} // namespace LayoutDetector

} // namespace qz::detection
