#include "detection/DetectorRules.h"
#include "detection/Keymap.h"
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

// The word typed on the Cyrillic layout between keys of quotes and brackets
// ("ЭНщг" is "\"You", "нщгюЭ" is "you.\""): converted when the rest is.
std::optional<SwapDecision> decideCyrillicBetweenQuoteKeys(const LayoutData& data,
                                                           const DecisionInput& input) {
    const auto characters = text::graphemes(input.word);
    std::size_t first = 0;
    bool quoteKey = false;
    for (; first < characters.size(); ++first) {
        const std::string_view character = characters[first];
        const bool key = text::isLetter(character) && isOpeningMark(latinOf(character));
        if (text::isLetter(character) && !key) {
            break;
        }
        quoteKey = quoteKey || key;
    }
    std::size_t end = characters.size();
    for (; end > first; --end) {
        const std::string_view character = characters[end - 1];
        if (!text::isLetter(character)) {
            continue;
        }
        const std::string latin = latinOf(character);
        if (isClosingMark(latin)) {
            quoteKey = true;
        } else if (!Keymap::isTrailingPunctuation(latin)) {
            break;
        }
    }
    if (!quoteKey || first == end) {
        return std::nullopt;
    }
    // A Russian word may begin or end with these letters: "Это", "хлеб".
    if (data.wordsRu().contains(text::toLower(letterCore(input.word)))) {
        return std::nullopt;
    }
    const auto begin = static_cast<std::size_t>(characters[first].data() - input.word.data());
    const auto stop = static_cast<std::size_t>(characters[end - 1].data() +
                                               characters[end - 1].size() - input.word.data());
    const std::string_view rest = input.word.substr(begin, stop - begin);
    // The rest reads as an English word: letter statistics alone would take
    // unknown Russian words ("эльфы") for English.
    const std::string reading = text::toLower(latinOf(letterCore(rest)));
    if (!data.wordsEn().contains(Keymap::core(reading))) {
        return std::nullopt;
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
