#include "detection/DetectorRules.h"
#include "detection/Keymap.h"
#include "detection/WordLists.h"
#include "text/UnicodeText.h"

#include <algorithm>

// Keys that are quotes, brackets or a label's colon on the Latin layout type
// letters on the Cyrillic one (Shift+' is Э, [ is х, Shift+; is Ж), and the
// key of the Cyrillic quote types "@" on the Latin layout. Such keys at the
// edges of a word are judged by what the rest of the word says.

namespace qz::detection::LayoutDetector::rules {
namespace {

bool oneOf(std::string_view character, std::initializer_list<std::string_view> options) {
    return std::find(options.begin(), options.end(), character) != options.end();
}

bool isOpeningMark(std::string_view character) {
    return oneOf(character, {"\"", "'", "[", "{", "<", "`"});
}

bool isClosingMark(std::string_view character) {
    return oneOf(character, {"\"", "'", "]", "}", ">"});
}

// What a Cyrillic letter's key types on the Latin layout.
std::string latinOf(std::string_view character) {
    return Keymap::convert(character, false);
}

DecisionInput withWord(const DecisionInput& input, std::string_view word) {
    DecisionInput again = input;
    again.word = word;
    return again;
}

// The rest of a word reads as English: a known word, "a", "I" or a common short word.
bool readsAsEnglish(const LayoutData& data, std::string_view rest) {
    const std::string reading = text::toLower(latinOf(letterCore(rest)));
    const std::string_view core = Keymap::core(reading);
    return data.wordsEn().contains(core) || core == "a" || core == "i" ||
           contains(LayoutDetector::commonEnTwoLetter(), core);
}

// Where the keys at a word's edges end, and what they say.
struct QuoteKeyEdges {
    std::size_t first = 0; // the first character of the rest
    std::size_t end = 0;   // one past its last
    bool quoteKey = false;
    // A capital right after an opening quote ("ЭНщг"), or a closing quote after
    // a sentence mark ("нщгюЭ"): no Russian word is spelt so.
    bool quoteShape = false;
};

QuoteKeyEdges quoteKeyEdges(const std::vector<std::string_view>& characters) {
    QuoteKeyEdges edges;
    std::size_t& first = edges.first;
    bool openingKey = false;
    bool openingQuote = false;
    for (; first < characters.size(); ++first) {
        const std::string_view character = characters[first];
        const std::string latin = text::isLetter(character) ? latinOf(character) : "";
        const bool key = isOpeningMark(latin);
        if (text::isLetter(character) && !key) {
            break;
        }
        openingKey = openingKey || key;
        openingQuote = openingQuote || latin == "\"" || latin == "'";
    }
    // Words in capitals ("ЭТО", "БЫЛИ") start with these keys too.
    const auto capitals = static_cast<std::size_t>(std::count_if(
        characters.begin(), characters.end(), [](auto c) { return text::isUppercase(c); }));
    edges.quoteShape = openingQuote && first < characters.size() &&
                       text::isUppercase(characters[first]) &&
                       (capitals <= 2 || capitals < characters.size() - first);
    bool closingKey = false;
    std::size_t& end = edges.end;
    for (end = characters.size(); end > first; --end) {
        const std::string_view character = characters[end - 1];
        const std::string latin = text::isLetter(character) ? latinOf(character) : "";
        if (isClosingMark(latin)) {
            closingKey = true;
            continue;
        }
        if (text::isLetter(character) && !Keymap::isTrailingPunctuation(latin)) {
            break;
        }
        edges.quoteShape = edges.quoteShape || closingKey;
    }
    edges.quoteKey = openingKey || closingKey;
    return edges;
}

// The word typed on the Cyrillic layout between keys of quotes and brackets
// ("ЭНщг" is "\"You", "нщгюЭ" is "you.\""): converted when the rest is.
std::optional<SwapDecision> decideCyrillicBetweenQuoteKeys(const LayoutData& data,
                                                           const DecisionInput& input) {
    const auto characters = text::graphemes(input.word);
    const QuoteKeyEdges edges = quoteKeyEdges(characters);
    if (!edges.quoteKey || edges.first == edges.end) {
        return std::nullopt;
    }
    const auto begin = static_cast<std::size_t>(characters[edges.first].data() - input.word.data());
    const auto stop = static_cast<std::size_t>(
        characters[edges.end - 1].data() + characters[edges.end - 1].size() - input.word.data());
    const std::string_view rest = input.word.substr(begin, stop - begin);
    if (contains(input.ignoredExceptions, text::toLower(rest))) {
        return std::nullopt;
    }
    // A Russian word may begin or end with these letters ("Это", "хлеб"), and
    // letter statistics alone would take unknown ones ("эльфы") for English.
    if (!edges.quoteShape && (data.wordsRu().contains(text::toLower(letterCore(input.word))) ||
                              !readsAsEnglish(data, rest))) {
        return std::nullopt;
    }
    if (edges.quoteShape && readsAsEnglish(data, rest)) {
        return convert(false);
    }
    const SwapDecision decision = decide(data, withWord(input, rest));
    return decision == convert(false) ? std::optional(decision) : std::nullopt;
}

// The word typed on the Latin layout between keys of Russian quotes ("@Ns@"
// is "\"Ты\""): converted when the rest is.
std::optional<SwapDecision> decideLatinBetweenQuoteKeys(const LayoutData& data,
                                                        const DecisionInput& input) {
    std::string_view rest = input.word;
    while (rest.ends_with(',') || rest.ends_with('.') || rest.ends_with('!') ||
           rest.ends_with('?')) {
        rest.remove_suffix(1);
    }
    const bool leading = rest.starts_with('@');
    const bool trailing = rest.ends_with('@');
    rest = rest.substr(leading ? 1 : 0, rest.size() - (leading ? 1 : 0) - (trailing ? 1 : 0));
    if ((!leading && !trailing) || rest.find('@') != std::string_view::npos ||
        !text::hasLatinLetter(rest)) {
        return std::nullopt;
    }
    const SwapDecision decision = decide(data, withWord(input, rest));
    return decision == convert(true) ? std::optional(decision) : std::nullopt;
}

} // namespace

std::optional<SwapDecision> decideBetweenQuoteKeys(const LayoutData& data,
                                                   const DecisionInput& input) {
    const bool cyrillic = text::hasCyrillic(input.word);
    if (cyrillic == text::hasLatinLetter(input.word)) {
        return std::nullopt;
    }
    return cyrillic ? decideCyrillicBetweenQuoteKeys(data, input)
                    : decideLatinBetweenQuoteKeys(data, input);
}

// A capital typed on the Cyrillic layout before the key of ":" or "." ("ЙЖ" is
// "Q:", "Ою" is "J."): a label or an initial, unless it spells a Russian word
// ("Уж", "Ею"), which only Latin words around turn.
std::optional<SwapDecision> decideLabelOrInitial(const LayoutData& data,
                                                 const DecisionInput& input) {
    const std::string_view core = letterCore(input.word);
    const auto characters = text::graphemes(core);
    if (characters.size() != 2 || !text::hasCyrillic(characters[0]) ||
        !text::isUppercase(characters[0])) {
        return std::nullopt;
    }
    const std::string letter = latinOf(characters[0]);
    const std::string mark = latinOf(characters[1]);
    if (!text::hasLatinLetter(letter) || (mark != ":" && mark != ".")) {
        return std::nullopt;
    }
    if (!data.wordsRu().contains(text::toLower(core))) {
        return convert(false);
    }
    return contextHintOf(input.prev) == ContextHint::latin ? std::optional(convert(false))
                                                           : std::nullopt;
}

} // namespace qz::detection::LayoutDetector::rules
