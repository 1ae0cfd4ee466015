#include "detection/DetectorRules.h"
#include "detection/Keymap.h"
#include "detection/WordLists.h"
#include "text/UnicodeText.h"

#include <algorithm>

// The rules for a plain word once its script is known: one letter, Latin, Cyrillic,
// and the letter statistics when no dictionary settles it.

namespace qz::detection::LayoutDetector::rules {
namespace {

// Abbreviations are made of the initials of words, and no Russian word starts
// with ь, ъ or ы.
bool isImpossibleRussianAbbreviation(std::string_view lowered) {
    return isImpossibleRussianSpelling(lowered) || lowered.find("ь") != std::string_view::npos ||
           lowered.find("ъ") != std::string_view::npos ||
           lowered.find("ы") != std::string_view::npos;
}

// A Latin acronym used as a label inside Russian text, followed by "то".
bool isAcronymLabelBeforeTo(const PlainWord& plain) {
    if (plain.lowered != "nj" || plain.typed != plain.lowered || !isPresent(plain.input.prev) ||
        !isPresent(plain.input.earlier)) {
        return false;
    }
    const std::string_view prev = *plain.input.prev;
    const std::string_view earlier = *plain.input.earlier;
    if (text::lastGrapheme(prev) != "," || !text::hasCyrillic(earlier) ||
        text::hasLatinLetter(earlier)) {
        return false;
    }
    const std::string_view label = text::withoutLastGrapheme(prev);
    if (label.empty()) {
        return false;
    }
    std::size_t uppercase = 0;
    for (const char letter : label) {
        const bool upper = letter >= 'A' && letter <= 'Z';
        if (!upper && !(letter >= 'a' && letter <= 'z')) {
            return false;
        }
        uppercase += upper ? 1 : 0;
    }
    return uppercase >= 2;
}

// A letter in quotes ("c", «d») is named, not a one-letter word.
bool isQuotedLetter(std::string_view word) {
    const auto characters = text::graphemes(Keymap::core(word));
    const auto isQuote = [](std::string_view c) {
        return c == "\"" || c == "'" || c == "\u201C" || c == "\u201D" || c == "\u00AB" ||
               c == "\u00BB" || c == "\u2018" || c == "\u2019" || c == "\u201E";
    };
    return characters.size() == 3 && isQuote(characters.front()) && isQuote(characters.back());
}

// One letter drawn out ("Рррр", "Hhhh") is a sound in either script: its
// letter statistics say nothing about the layout.
bool isOneLetterRepeated(std::string_view lowered) {
    const auto characters = text::graphemes(lowered);
    return std::all_of(characters.begin(), characters.end(),
                       [&](std::string_view c) { return c == characters.front(); });
}

SwapDecision decideByPlausibility(const PlainWord& plain) {
    if (plain.length < 4 || isOneLetterRepeated(plain.lowered)) {
        return keep();
    }
    if (plain.cyrillic) {
        bool hasLowercase = false;
        std::size_t letters = 0;
        for (const auto character : text::graphemes(plain.typed)) {
            hasLowercase = hasLowercase || text::isLowercase(character);
            letters += text::isLetter(character) ? 1 : 0;
        }
        if (!hasLowercase && letters >= 2 && !isImpossibleRussianSpelling(plain.lowered)) {
            return keep(); // capitals: a possible Russian abbreviation
        }
    } else if (isAllCapitals(plain.typed)) {
        return keep(); // capitals: an acronym, whatever its letters look like
    }
    const double source = plain.data.plausibility(plain.lowered, plain.cyrillic);
    const double reading = plain.data.plausibility(plain.reading, plain.toCyrillic);
    if (reading > source + margin) {
        return convert(plain.toCyrillic);
    }
    if (source <= lowSourcePlausibility && reading > source + smallAdvantage) {
        return convert(plain.toCyrillic);
    }
    const WordSet& target = plain.toCyrillic ? plain.data.wordsRu() : plain.data.wordsEn();
    if (anyVariantIn(deElongated(plain.reading), target) && source < elongatedSourceCeiling) {
        return convert(plain.toCyrillic);
    }
    return keep();
}

} // namespace

bool anyVariantIn(const std::optional<std::vector<std::string>>& variants, const WordSet& first,
                  const WordSet* second) {
    if (!variants) {
        return false;
    }
    for (const auto& variant : *variants) {
        if (first.contains(variant) || (second != nullptr && second->contains(variant))) {
            return true;
        }
    }
    return false;
}

SwapDecision decideSingleLetter(const PlainWord& plain) {
    if (plain.input.afterCaretJump && plain.hint == ContextHint::none) {
        return keep();
    }
    if (isQuotedLetter(plain.input.word)) {
        // Among English words a letter named in quotes is a Latin one ("the letter “S”").
        return plain.cyrillic && plain.hint == ContextHint::latin ? convert(false) : keep();
    }
    if (plain.latin && contains(LayoutDetector::ruSingleLetter(), plain.reading)) {
        if (!isPresent(plain.input.prev)) {
            return convert(true);
        }
        const std::string prev = text::toLower(*plain.input.prev);
        switch (plain.hint) {
        case ContextHint::cyrillic:
            return contains(ExtraWords::ruLabelClassifiers(), prev) ? keep() : convert(true);
        case ContextHint::latin:
            return contains(ExtraWords::labelClassifiers(), prev) ? keep() : convert(true);
        case ContextHint::none:
            return convert(true);
        }
    }
    if (plain.cyrillic && plain.hint != ContextHint::cyrillic) {
        for (const auto reading : singleLetterReadings) {
            if (plain.reading == reading) {
                return isNumericToken(plain.input.prev) ? keep() : convert(false);
            }
        }
    }
    return keep();
}

SwapDecision decideLatin(const PlainWord& plain) {
    const auto& wordsRu = plain.data.wordsRu();
    const bool ambiguous = contains(ExtraWords::forceRuAmb(), plain.lowered);
    const bool protectedShort = contains(ExtraWords::enKeepShort(), plain.lowered);
    if (plain.data.wordsEn().contains(plain.lowered) && !ambiguous) {
        const bool readsRussian =
            plain.hint == ContextHint::cyrillic && wordsRu.contains(plain.reading);
        return readsRussian && !protectedShort ? convert(true) : keep();
    }
    if (!wordsRu.contains(plain.reading)) {
        return decideByPlausibility(plain);
    }
    // Short keys that spell no English word right after a Latin name inside a
    // Russian sentence ("dh_make (bp" is "dh_make (из"); after a comma or a
    // colon English may follow.
    const bool russianSentence = isPresent(plain.input.prev) &&
                                 contextHintOf(plain.input.earlier) == ContextHint::cyrillic &&
                                 Keymap::core(*plain.input.prev) == *plain.input.prev &&
                                 !plain.data.wordsEn().contains(plain.lowered);
    if (plain.hint != ContextHint::latin || !protectedShort || russianSentence) {
        return convert(true);
    }
    return isAcronymLabelBeforeTo(plain) ? convert(true) : keep();
}

SwapDecision decideCyrillic(const PlainWord& plain) {
    const bool knownRussian = plain.data.wordsRu().contains(plain.lowered);
    const bool readsEnglish = plain.data.wordsEn().contains(plain.reading);
    // Capitals that read as an English word or acronym: a technical term typed
    // on the wrong layout, in Latin context or when no Russian abbreviation is spelt so.
    if (readsEnglish && !knownRussian && isAllCapitals(plain.typed) &&
        (plain.hint == ContextHint::latin || isImpossibleRussianAbbreviation(plain.lowered))) {
        return convert(false);
    }
    // Capitals no Russian abbreviation is spelt with (ь ъ ы are no initials).
    if (!knownRussian && plain.length <= maxAcronymLength && isAllCapitals(plain.typed) &&
        isImpossibleRussianAbbreviation(plain.lowered)) {
        return convert(false);
    }
    // Short Cyrillic capitals among Latin words: an acronym typed on the wrong layout.
    // (Russian abbreviations such as ГКЧП read as nothing English.) After two Latin
    // words, or a number after one, the sentence is English whatever the letters say.
    const bool englishSentence = inLatinSentence(plain);
    if (!knownRussian && (plain.hint == ContextHint::latin || englishSentence) &&
        plain.length <= maxAcronymLength && isAllCapitals(plain.typed) &&
        (englishSentence || plain.data.plausibility(plain.reading, false) >
                                plain.data.plausibility(plain.lowered, true) + margin)) {
        return convert(false);
    }
    if (contains(ExtraWords::forceEnAmb(), plain.reading) && !knownRussian) {
        return convert(false);
    }
    if (knownRussian) {
        return plain.hint == ContextHint::latin && readsEnglish ? convert(false) : keep();
    }
    if (readsEnglish) {
        // Among Latin words any English reading of an unknown word will do
        // ("щр" is "oh").
        if (plain.hint == ContextHint::latin) {
            return convert(false);
        }
        if (plain.length == 2) {
            if (contains(LayoutDetector::commonEnTwoLetter(), plain.reading)) {
                return convert(false);
            }
        } else if (plain.length > 3 ||
                   plain.data.plausibility(plain.reading, false) > shortEnSwapFloor) {
            return convert(false);
        }
    }
    return decideByPlausibility(plain);
}

} // namespace qz::detection::LayoutDetector::rules
