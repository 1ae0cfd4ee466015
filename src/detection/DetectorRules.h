#pragma once

// The parts of the swap decision, one file per kind of token: technical tokens,
// the word's letter core, hyphenated compounds, plain words and the rules per script.

#include "detection/LayoutData.h"
#include "detection/LayoutDetector.h"
#include "detection/TokenShape.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::detection::LayoutDetector::rules {

constexpr double lowSourcePlausibility = -19.0;
constexpr double smallAdvantage = 1.0;
constexpr double elongatedSourceCeiling = -10.0;
// Latin letters scoring below this read as no English word or name.
constexpr double unpronounceableLatin = -15.0;
constexpr double nameReadingLead = 5.0;
constexpr std::size_t maxAcronymLength = 4;
constexpr std::array<std::string_view, 3> singleLetterReadings = {"i", "u", "a"};

inline SwapDecision keep() {
    return SwapDecision::keep();
}
inline SwapDecision convert(bool toCyrillic) {
    return SwapDecision::convert(toCyrillic);
}
inline bool isPresent(std::optional<std::string_view> text) {
    return text && !text->empty();
}

// --- Hyphenated compounds (HyphenatedWords.cpp)
std::vector<std::string> splitAtHyphens(std::string_view text);
bool allIn(const std::vector<std::string>& pieces, const WordSet& dictionary);
// lowered: the word's letter core, lower-cased, with a hyphen in it.
SwapDecision decideHyphenated(const LayoutData& data, std::string_view word,
                              std::string_view lowered);

// --- The word's letter core and the context around it (WordCore.cpp)
// The previous word ends a sentence.
bool endsSentence(const LayoutData& data, std::string_view word);
// A symbol whose key types a letter on the installed Cyrillic layout.
bool typesLetterOnLiveLayout(std::string_view character, const CharMap* toRu);
// A capital followed by at least one lower-case letter.
bool isCapitalised(std::string_view token);
// Two or more letters, all capitals.
bool isAllCapitals(std::string_view token);
std::string_view widenedLetterCore(const LayoutData& data, std::string_view word,
                                   std::string_view core, ContextHint hint);
// The text without leading and trailing digits; empty when nothing else is left.
std::string_view trimNumbers(std::string_view token);
std::string_view withoutPunctuationKeys(std::string_view word);
std::string_view withoutKeysAfterClosing(std::string_view core);
std::string_view withoutEllipsis(std::string_view core);

// --- Technical tokens (TechnicalTokens.cpp)
bool isPathOnCyrillicLayout(std::string_view word);
bool isNumberOnCyrillicLayout(std::string_view word);
bool isDottedAbbreviationOnCyrillicLayout(std::string_view word);
bool isTechnicalNameOnCyrillicLayout(const LayoutData& data, std::string_view word);
bool isFileNamePattern(std::string_view word);
// The direction to convert an option, identifier or address typed on the wrong layout.
std::optional<bool> technicalTokenTypedOnOtherLayout(const LayoutData& data, std::string_view word);
bool hasAtSignOnCyrillicLayout(std::string_view word);
bool isRussianAbbreviationOnLatinLayout(std::string_view word);
bool readsAsKnownWord(const LayoutData& data, std::string_view word);

// --- Keys of quotes, brackets and labels at a word's edges (QuoteKeys.cpp)
std::optional<SwapDecision> decideBetweenQuoteKeys(const LayoutData& data,
                                                   const DecisionInput& input);
std::optional<SwapDecision> decideLabelOrInitial(const LayoutData& data,
                                                 const DecisionInput& input);

// --- Plain words (PlainWords.cpp, ScriptRules.cpp)

// What the rules for plain words compute once.
struct PlainWord {
    const LayoutData& data;
    const DecisionInput& input;
    std::string_view typed; // letter core without edge numbers, as typed
    std::string lowered;    // typed, lower-cased
    std::size_t length;     // characters of lowered
    bool cyrillic;          // the word is in Cyrillic letters
    bool latin;             // the word is in Latin letters
    bool toCyrillic;        // the direction a conversion would take
    std::string reading;    // the other layout's reading, lower-cased
    ContextHint hint;
};

// Two Latin words before the word, or a number after a Latin word, in the same
// sentence and line.
bool inLatinSentence(const PlainWord& plain);
SwapDecision decidePlain(const LayoutData& data, const DecisionInput& input, std::string_view typed,
                         std::string lowered, bool hadNumber, ContextHint hint);

bool anyVariantIn(const std::optional<std::vector<std::string>>& variants, const WordSet& first,
                  const WordSet* second = nullptr);
SwapDecision decideSingleLetter(const PlainWord& plain);
SwapDecision decideLatin(const PlainWord& plain);
SwapDecision decideCyrillic(const PlainWord& plain);

} // namespace qz::detection::LayoutDetector::rules
