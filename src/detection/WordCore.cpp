#include "detection/DetectorRules.h"
#include "detection/Keymap.h"
#include "detection/WordLists.h"
#include "text/UnicodeText.h"

namespace qz::detection::LayoutDetector::rules {
namespace {

bool isSentenceEnd(std::string_view character) {
    return character == "." || character == "!" || character == "?" || character == "\u2026";
}

bool isClosing(std::string_view character) {
    return character == "\"" || character == "'" || character == ")" || character == "]" ||
           character == "\u00BB" || character == "\u201D" || character == "\u2019";
}

// Quotes or brackets around a word ("\"c\"", "<b>") enclose it.
bool isEnclosed(std::string_view text) {
    if (text.size() < 3) {
        return false;
    }
    const char first = text.front();
    const char last = text.back();
    return (first == '"' && last == '"') || (first == '<' && last == '>') ||
           (first == '{' && last == '}');
}

// The span of word around core grown over the symbols on either side that type
// letters on the installed Cyrillic layout.
std::string_view widenOverLetterKeys(std::string_view word, std::string_view core,
                                     const CharMap* toRu) {
    std::size_t begin = static_cast<std::size_t>(core.data() - word.data());
    std::size_t end = begin + core.size();
    while (begin > 0) {
        const std::string_view character = text::lastGrapheme(word.substr(0, begin));
        if (!typesLetterOnLiveLayout(character, toRu)) {
            break;
        }
        begin -= character.size();
    }
    for (const auto character : text::graphemes(word.substr(end))) {
        if (!typesLetterOnLiveLayout(character, toRu)) {
            break;
        }
        end += character.size();
    }
    return word.substr(begin, end - begin);
}

// The widening took in angle brackets or braces only.
bool widenedOverBracketsOnly(std::string_view wide, std::string_view core) {
    const std::string_view edges[] = {
        wide.substr(0, static_cast<std::size_t>(core.data() - wide.data())),
        wide.substr(static_cast<std::size_t>(core.data() - wide.data()) + core.size())};
    for (const auto edge : edges) {
        if (edge.find_first_not_of("<>{}") != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// An English word after an opening quote ("\"As" is no "Эфы"): a common short
// word, or a longer one that reads more likely as English than its reading as Russian.
bool isQuotedEnglishWord(const LayoutData& data, std::string_view word, std::string_view core,
                         const std::string& reading) {
    if (core.data() == word.data() || (word.front() != '"' && word.front() != '\'')) {
        return false;
    }
    const std::string lowered = text::toLower(core);
    if (!data.wordsEn().contains(lowered)) {
        return false;
    }
    const std::size_t length = text::graphemeCount(lowered);
    if (length <= 2) {
        return lowered == "a" || lowered == "i" ||
               contains(LayoutDetector::commonEnTwoLetter(), lowered);
    }
    return data.plausibility(lowered, false) >= data.plausibility(reading, true);
}

} // namespace

// The previous word ends a sentence: its last character is a sentence mark,
// or, when the word is no known word of its own script (so it was typed on
// the wrong layout), that character's other-layout reading is one.
bool endsSentence(const LayoutData& data, std::string_view word) {
    // The mark may stand behind closing quotes and brackets: «Да.» ("Yes.")
    const auto characters = text::graphemes(word);
    std::size_t count = characters.size();
    while (count > 0 && isClosing(characters[count - 1])) {
        --count;
    }
    if (count == 0) {
        return false;
    }
    const std::string_view last = characters[count - 1];
    if (isSentenceEnd(last)) {
        return true;
    }
    if (count < characters.size()) {
        return false;
    }
    const bool cyrillic = text::hasCyrillic(word);
    if (cyrillic == text::hasLatinLetter(word)) {
        // No letters to tell the layout (a section number): either reading.
        return !cyrillic && (isSentenceEnd(Keymap::convert(last, true)) ||
                             isSentenceEnd(Keymap::convert(last, false)));
    }
    const std::string reading = Keymap::convert(last, !cyrillic);
    if (!isSentenceEnd(reading)) {
        return false;
    }
    const std::string lowered = text::toLower(word);
    const WordSet& own = cyrillic ? data.wordsRu() : data.wordsEn();
    return !own.contains(lowered);
}

// Shift+, types "Б" there: the static tables have no shifted symbols. Typographic
// quotes come from text substitution, not from a key.
bool typesLetterOnLiveLayout(std::string_view character, const CharMap* toRu) {
    if (toRu == nullptr || character.size() != 1) {
        return false;
    }
    const auto it = toRu->find(character);
    return it != toRu->end() && !it->second.empty() && text::isLetter(it->second);
}

bool isCapitalised(std::string_view token) {
    const auto typed = text::graphemes(token);
    if (typed.empty() || !text::isUppercase(typed.front())) {
        return false;
    }
    for (std::size_t i = 1; i < typed.size(); ++i) {
        if (text::isLowercase(typed[i])) {
            return true;
        }
    }
    return false;
}

bool isAllCapitals(std::string_view token) {
    std::size_t letters = 0;
    for (const auto character : text::graphemes(token)) {
        if (text::isLowercase(character)) {
            return false;
        }
        letters += text::isLetter(character) ? 1 : 0;
    }
    return letters >= 2;
}

// The letter core widened over edge symbols that type letters on the
// installed Cyrillic layout ("<eltv" is "Будем"), when the word so read is a
// known Russian word, drawn out or not ("{vvv" is "Хммм"), or compound ("{f-[f" is "Ха-ха"), or,
// among Russian words, a capitalised one whose Latin letters are no English word (a name:
// "\"ntydelf" is "Этенвуда") or capitals (an abbreviation: "U<" is "ГБ"); otherwise the plain
// letter core.
std::string_view widenedLetterCore(const LayoutData& data, std::string_view word,
                                   std::string_view core, ContextHint hint) {
    if (core.size() == word.size() || !text::hasLatinLetter(core) || text::hasCyrillic(core)) {
        return core;
    }
    const LiveTable toRu = Keymap::liveTable(true);
    if (!toRu) {
        return core;
    }
    const std::string_view wide = widenOverLetterKeys(word, core, toRu.get());
    if (wide.size() == core.size() || isEnclosed(wide)) {
        return core;
    }
    const std::string cased = Keymap::convert(wide, true, toRu.get());
    const std::string reading = text::toLower(cased);
    if (hint != ContextHint::cyrillic && isQuotedEnglishWord(data, word, core, reading)) {
        return core;
    }
    if (data.wordsRu().contains(reading) || anyVariantIn(deElongated(reading), data.wordsRu()) ||
        (reading.find('-') != std::string::npos &&
         allIn(splitAtHyphens(reading), data.wordsRu()))) {
        return wide;
    }
    // Capitals only, widened over angle brackets or braces: a Russian abbreviation
    // ("U<" is "ГБ"); a Latin one stands beside quotes and colons, never these.
    if (hint == ContextHint::cyrillic && isAllCapitals(cased) && text::toUpper(core) == core &&
        widenedOverBracketsOnly(wide, core)) {
        return wide;
    }
    const bool capitalisedName = hint == ContextHint::cyrillic && wide.data() < core.data() &&
                                 text::isUppercase(text::graphemes(cased).front()) &&
                                 text::isLowercase(text::graphemes(core).front()) &&
                                 !data.wordsEn().contains(text::toLower(core));
    return capitalisedName ? wide : core;
}

std::string_view trimNumbers(std::string_view token) {
    auto characters = text::graphemes(token);
    std::size_t first = 0;
    while (first < characters.size() && text::isNumber(characters[first])) {
        ++first;
    }
    std::size_t end = characters.size();
    while (end > first && text::isNumber(characters[end - 1])) {
        --end;
    }
    if (first == end) {
        return {};
    }
    const auto begin = static_cast<std::size_t>(characters[first].data() - token.data());
    const auto stop = static_cast<std::size_t>(characters[end - 1].data() +
                                               characters[end - 1].size() - token.data());
    return token.substr(begin, stop - begin);
}

// Cyrillic keys that are sentence punctuation on the Latin layout (б ю ж) at
// the end of a Cyrillic word, taken off; the word unchanged otherwise.
std::string_view withoutPunctuationKeys(std::string_view word) {
    if (!text::hasCyrillic(word)) {
        return word;
    }
    const auto characters = text::graphemes(word);
    std::size_t count = characters.size();
    while (count > 0 && text::isLetter(characters[count - 1]) &&
           Keymap::isTrailingPunctuation(Keymap::convert(characters[count - 1], false))) {
        --count;
    }
    return count == 0 ? std::string_view{}
                      : word.substr(0, static_cast<std::size_t>(characters[count - 1].data() +
                                                                characters[count - 1].size() -
                                                                word.data()));
}

// A word ends at its closing bracket or quote: the б ю ж keys after it are
// the Latin layout's punctuation ("луктуд)ю" is "kernel).").
std::string_view withoutKeysAfterClosing(std::string_view core) {
    const std::string_view head = withoutPunctuationKeys(core);
    if (head.size() == core.size() || head.empty()) {
        return core;
    }
    const std::string_view last = text::lastGrapheme(head);
    if (isLayoutLetter(last) || text::isNumber(last)) {
        return core;
    }
    return letterCore(head);
}

// Two or more dots after a Latin word are an ellipsis: no Russian word ends
// in "юю".
std::string_view withoutEllipsis(std::string_view core) {
    if (!core.ends_with("..") || text::hasCyrillic(core)) {
        return core;
    }
    while (core.ends_with(".")) {
        core.remove_suffix(1);
    }
    return core;
}

} // namespace qz::detection::LayoutDetector::rules
