#include "detection/Keymap.h"

#include "text/UnicodeText.h"

#include <array>

namespace qz::detection::Keymap {
namespace {

struct StaticTables {
    CharMap enToRu;
    CharMap ruToEn;
};

const StaticTables& staticTables() {
    static const StaticTables tables = [] {
        StaticTables built;
        for (const auto& [latin, cyrillic] : basePairs()) {
            built.enToRu[latin] = cyrillic;
            built.ruToEn[cyrillic] = latin;
            // Only the Latin side decides: punctuation keys get no capital entry.
            if (text::toLower(latin) != text::toUpper(latin)) {
                built.enToRu[text::toUpper(latin)] = text::toUpper(cyrillic);
                built.ruToEn[text::toUpper(cyrillic)] = text::toUpper(latin);
            }
        }
        return built;
    }();
    return tables;
}

LiveTableProvider& provider() {
    static LiveTableProvider instance;
    return instance;
}

bool isSeparator(std::string_view character) {
    return character == "," || character == ".";
}

// A comma between digits while converting to Latin: a decimal comma becomes a
// point; a grouping comma followed by a further separator and digit stays.
std::string_view latinDecimalComma(const std::vector<std::string_view>& chars, std::size_t index) {
    std::size_t i = index + 2;
    while (i < chars.size() && text::isAsciiDigit(chars[i])) {
        ++i;
    }
    if (i >= chars.size() || !isSeparator(chars[i])) {
        return ".";
    }
    const bool digitAfter = i + 1 < chars.size() && text::isAsciiDigit(chars[i + 1]);
    return digitAfter ? "," : ".";
}

void appendMapped(std::string& out, std::string_view character, const CharMap* table,
                  const CharMap& fallback) {
    if (table != nullptr) {
        const auto it = table->find(character);
        out += it != table->end() ? std::string_view(it->second) : character;
        return;
    }
    if (const auto it = fallback.find(character); it != fallback.end()) {
        out += it->second;
        return;
    }
    if (const auto it = fallback.find(straighten(character)); it != fallback.end()) {
        out += it->second;
        return;
    }
    out += character;
}

// No word of either language ends in more letters typed on punctuation keys.
constexpr std::size_t maxLetterKeysInTail = 4;

bool readsAsLetter(std::string_view character, bool toCyrillic, const CharMap* table) {
    const CharMap& map = table != nullptr ? *table : (toCyrillic ? enToRu() : ruToEn());
    const auto it = map.find(character);
    return it != map.end() && !it->second.empty() && text::isLetter(it->second);
}

// The converted text without the marks before its first letter: an opening
// quote or bracket ("(зачастую") says nothing about where the word ends.
std::string_view fromFirstLetter(std::string_view text) {
    for (const auto character : text::graphemes(text)) {
        if (text::isLetter(character)) {
            return text.substr(static_cast<std::size_t>(character.data() - text.data()));
        }
    }
    return {};
}

} // namespace

const std::vector<std::pair<std::string, std::string>>& basePairs() {
    static const std::vector<std::pair<std::string, std::string>> pairs = {
        {"`", "ё"}, {"q", "й"}, {"w", "ц"}, {"e", "у"}, {"r", "к"}, {"t", "е"}, {"y", "н"},
        {"u", "г"}, {"i", "ш"}, {"o", "щ"}, {"p", "з"}, {"[", "х"}, {"]", "ъ"}, {"a", "ф"},
        {"s", "ы"}, {"d", "в"}, {"f", "а"}, {"g", "п"}, {"h", "р"}, {"j", "о"}, {"k", "л"},
        {"l", "д"}, {";", "ж"}, {"'", "э"}, {"z", "я"}, {"x", "ч"}, {"c", "с"}, {"v", "м"},
        {"b", "и"}, {"n", "т"}, {"m", "ь"}, {",", "б"}, {".", "ю"}, {"/", "."},
    };
    return pairs;
}

const CharMap& enToRu() {
    return staticTables().enToRu;
}
const CharMap& ruToEn() {
    return staticTables().ruToEn;
}

bool isTrailingPunctuation(std::string_view character) {
    return character == "." || character == "," || character == "!" || character == "?" ||
           character == ";" || character == ":" || character == "\u2026";
}

void setLiveTableProvider(LiveTableProvider newProvider) {
    provider() = std::move(newProvider);
}

LiveTable liveTable(bool toCyrillic) {
    const auto& current = provider();
    return current ? current(toCyrillic) : nullptr;
}

std::string convert(std::string_view text, bool toCyrillic) {
    const auto table = liveTable(toCyrillic);
    return convert(text, toCyrillic, table.get());
}

std::string convert(std::string_view input, bool toCyrillic, const CharMap* table) {
    const CharMap& fallback = toCyrillic ? enToRu() : ruToEn();
    const auto chars = text::graphemes(input);
    std::string out;
    out.reserve(input.size() + input.size() / 2);
    bool afterSeparator = false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string_view character = chars[i];
        const bool betweenDigits = isSeparator(character) && i > 0 &&
                                   text::isAsciiDigit(chars[i - 1]) && i + 1 < chars.size() &&
                                   text::isAsciiDigit(chars[i + 1]);
        if (betweenDigits) {
            if (toCyrillic || character == "." || afterSeparator) {
                out += character;
            } else {
                out += latinDecimalComma(chars, i);
            }
            afterSeparator = true;
            continue;
        }
        appendMapped(out, character, table, fallback);
        afterSeparator = afterSeparator && text::isAsciiDigit(character);
    }
    return out;
}

std::string smartConvert(std::string_view word, bool toCyrillic,
                         const WordPredicate& isValidTarget) {
    const auto table = liveTable(toCyrillic);
    return smartConvert(word, toCyrillic, isValidTarget, table.get());
}

std::string smartConvert(std::string_view word, bool toCyrillic, const WordPredicate& isValidTarget,
                         const CharMap* table) {
    const auto chars = text::graphemes(word);
    std::size_t headLength = chars.size();
    while (headLength > 0 && isTrailingPunctuation(chars[headLength - 1])) {
        --headLength;
    }
    if (headLength == 0) {
        return std::string(word);
    }
    // Keys of the trailing run that read as letters (б, ю, ж) may end the word
    // itself: the longest head that reads as a known word wins.
    std::size_t split = headLength;
    if (isValidTarget) {
        std::size_t longest = headLength;
        while (longest < chars.size() && longest - headLength < maxLetterKeysInTail &&
               readsAsLetter(chars[longest], toCyrillic, table)) {
            ++longest;
        }
        for (std::size_t headEnd = longest; headEnd > headLength; --headEnd) {
            const std::size_t bytes = static_cast<std::size_t>(
                chars[headEnd - 1].data() + chars[headEnd - 1].size() - word.data());
            const std::string head = convert(word.substr(0, bytes), toCyrillic, table);
            if (isValidTarget(text::toLower(fromFirstLetter(head)))) {
                split = headEnd;
                break;
            }
        }
    }
    const std::size_t headBytes =
        static_cast<std::size_t>(chars[split - 1].data() + chars[split - 1].size() - word.data());
    std::string out = convert(word.substr(0, headBytes), toCyrillic, table);
    // In a path the Cyrillic "." key is "/" at the end too: "/etc/cron.d/".
    const bool path = !toCyrillic && out.find('/') != std::string::npos;
    // A tail key that is sentence punctuation in both layouts takes its reading
    // in the other one; anything else stays as typed.
    for (std::size_t i = split; i < chars.size(); ++i) {
        const std::string_view p = chars[i];
        const std::string converted = convert(p, toCyrillic, table);
        const bool keepsSentenceRole = text::graphemeCount(converted) == 1 && converted != p &&
                                       isTrailingPunctuation(converted);
        out += keepsSentenceRole || (path && converted == "/") ? std::string_view(converted) : p;
    }
    return out;
}

std::string_view straighten(std::string_view character) {
    static constexpr std::array<std::string_view, 4> apostrophes = {"\u2019", "\u2018", "\u00B4",
                                                                    "\u2032"};
    static constexpr std::array<std::string_view, 3> quotes = {"\u201C", "\u201D", "\u201F"};
    for (const auto apostrophe : apostrophes) {
        if (character == apostrophe) {
            return "'";
        }
    }
    for (const auto quote : quotes) {
        if (character == quote) {
            return "\"";
        }
    }
    return character;
}

std::string_view core(std::string_view text) {
    const auto chars = text::graphemes(text);
    std::size_t length = chars.size();
    while (length > 0 && isTrailingPunctuation(chars[length - 1])) {
        --length;
    }
    return length == 0
               ? std::string_view{}
               : text.substr(0, chars[length - 1].data() + chars[length - 1].size() - text.data());
}

std::optional<bool> unambiguousSymbolDirection(std::string_view input, const CharMap& toRu,
                                               const CharMap& toEn) {
    bool latinOnly = false;
    bool cyrillicOnly = false;
    for (const std::string_view character : text::graphemes(input)) {
        if (text::isLetter(character)) {
            return std::nullopt;
        }
        if (text::isWhitespace(character) || text::isNumber(character)) {
            continue;
        }
        const std::string_view c2 = straighten(character);
        const bool inRu = toRu.contains(c2);
        const bool inEn = toEn.contains(c2);
        if (inEn && !inRu) {
            cyrillicOnly = true;
        } else if (inRu && !inEn) {
            latinOnly = true;
        }
    }
    if (latinOnly != cyrillicOnly) {
        return latinOnly;
    }
    return std::nullopt;
}

} // namespace qz::detection::Keymap
