#include "detection/LayoutDetector.h"

#include "detection/DetectorRules.h"
#include "detection/Keymap.h"
#include "detection/LayoutData.h"
#include "detection/TokenShape.h"
#include "text/UnicodeText.h"

#include <string>

namespace qz::detection {

const StringSet& noWords() {
    static const StringSet empty;
    return empty;
}

namespace LayoutDetector {
namespace {

using rules::convert;
using rules::keep;

// Tokens judged by their shape before their letters; nothing when the word goes on to
// the letter rules.
std::optional<SwapDecision> decideTechnicalToken(const LayoutData& data, std::string_view word) {
    if (rules::isRussianAbbreviationOnLatinLayout(word)) {
        return convert(true);
    }
    if (hasTechnicalShape(word) || rules::hasAtSignOnCyrillicLayout(word)) {
        if (const auto direction = rules::technicalTokenTypedOnOtherLayout(data, word)) {
            return convert(*direction);
        }
        return keep();
    }
    const bool technical = (hasDomainSuffix(word) || rules::isFileNamePattern(word)) &&
                           !rules::readsAsKnownWord(data, word);
    if (technical || isEmoticon(word) || isCommandOption(word) || isDottedAbbreviation(word)) {
        return keep();
    }
    if (rules::isPathOnCyrillicLayout(word) || rules::isNumberOnCyrillicLayout(word) ||
        rules::isDottedAbbreviationOnCyrillicLayout(word) ||
        rules::isTechnicalNameOnCyrillicLayout(data, word)) {
        return convert(false);
    }
    return std::nullopt;
}

// A technical name with digits or slashes ("i386).", "/dev/sda1") is written
// alike in Russian and English text: the word before it tells the language.
ContextHint contextHintOf(const DecisionInput& input) {
    const ContextHint hint = detection::contextHintOf(input.prev);
    if (hint != ContextHint::latin ||
        input.prev->find_first_of("/0123456789") == std::string_view::npos) {
        return hint;
    }
    return detection::contextHintOf(input.earlier) == ContextHint::cyrillic ? ContextHint::cyrillic
                                                                            : hint;
}

bool isIgnored(const StringSet& ignored, std::string_view word, std::string_view core) {
    return !ignored.empty() && (contains(ignored, text::toLower(core)) ||
                                contains(ignored, text::toLower(Keymap::core(core))) ||
                                contains(ignored, text::toLower(word)));
}

} // namespace

SwapDecision decide(const LayoutData& data, const DecisionInput& input) {
    const std::string_view word = input.word;
    if (const auto decision = rules::decideBetweenQuoteKeys(data, input)) {
        return *decision;
    }
    if (const auto decision = decideTechnicalToken(data, word)) {
        return *decision;
    }
    const ContextHint hint = contextHintOf(input);
    const std::string_view trimmedCore =
        rules::withoutKeysAfterClosing(rules::withoutEllipsis(letterCore(word)));
    // Units after a number ("4 U<?" is "4 ГБ,") belong to the sentence before it.
    const ContextHint sentenceHint = hint == ContextHint::none && isNumericToken(input.prev)
                                         ? detection::contextHintOf(input.earlier)
                                         : hint;
    const std::string_view core = rules::widenedLetterCore(data, word, trimmedCore, sentenceHint);
    if (isIgnored(input.ignoredExceptions, word, core)) {
        return keep();
    }
    if (const auto decision = rules::decideLabelOrInitial(data, input)) {
        return *decision;
    }
    // Capitals widened over symbol keys among Russian words: a Russian abbreviation.
    if (core.size() > trimmedCore.size() && sentenceHint == ContextHint::cyrillic &&
        !text::hasCyrillic(core) && rules::isAllCapitals(Keymap::convert(core, true))) {
        return convert(true);
    }
    bool hadNumber = false;
    for (const auto character : text::graphemes(core)) {
        hadNumber = hadNumber || text::isNumber(character);
    }
    const std::string_view typed = hadNumber ? rules::trimNumbers(core) : core;
    std::string lowered = text::toLower(typed);
    if (isCamelCaseIdentifier(typed)) {
        return keep();
    }
    if (lowered.find('-') != std::string::npos) {
        const SwapDecision decision = rules::decideHyphenated(data, word, lowered);
        const std::string_view shorter = rules::withoutPunctuationKeys(word);
        if (!decision.isConvert() && shorter.size() < word.size() && !shorter.empty()) {
            DecisionInput again = input;
            again.word = shorter;
            return decide(data, again);
        }
        return decision;
    }
    return rules::decidePlain(data, input, typed, std::move(lowered), hadNumber, hint);
}

} // namespace LayoutDetector

} // namespace qz::detection
