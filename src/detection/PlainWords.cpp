#include "detection/DetectorRules.h"
#include "detection/Keymap.h"
#include "detection/WordLists.h"
#include "text/UnicodeText.h"

#include <algorithm>

// A word without hyphens or technical shape: what its letters are, which rules
// settle it before its script's own, and what the sentence around it says.

namespace qz::detection::LayoutDetector::rules {
namespace {

// The two words before are Latin: what the engine has converted so far.
bool amongLatinWords(const PlainWord& plain) {
    return plain.hint == ContextHint::latin &&
           contextHintOf(plain.input.earlier) == ContextHint::latin;
}

// Cyrillic word ending in keys that are sentence punctuation on the Latin
// layout: decide again without them.
// A known Russian word too, among words converted to Latin ("шею" is "it."),
// when its rest reads as English.
// A Latin word ending in "," "." or ";" whose reading with their letters (б ю ж)
// is no Russian word: the conversion keeps them as punctuation ("Pff," would
// become "Заа,"), so the word without them must convert too; the typed
// punctuation speaks for the Latin layout, so it alone never converts the word
// ("csh," stays). A single letter before them stays: a Russian one-letter word
// is followed by the keys of "?" and "/".
std::optional<SwapDecision> redecideWithoutPunctuationKeys(const PlainWord& plain) {
    if (plain.latin && Keymap::isTrailingPunctuation(text::lastGrapheme(plain.typed)) &&
        !plain.data.wordsRu().contains(plain.reading)) {
        const std::string_view rest = Keymap::core(plain.typed);
        if (text::graphemeCount(rest) < 2) {
            return keep();
        }
        DecisionInput shorter = plain.input;
        shorter.word = rest;
        return decide(plain.data, shorter).isConvert() ? std::nullopt : std::optional(keep());
    }
    if (!plain.cyrillic || !Keymap::isTrailingPunctuation(text::lastGrapheme(plain.reading))) {
        return std::nullopt;
    }
    if (plain.data.wordsRu().contains(plain.lowered) &&
        !(amongLatinWords(plain) && plain.data.wordsEn().contains(Keymap::core(plain.reading)))) {
        return std::nullopt;
    }
    const auto characters = text::graphemes(plain.typed);
    std::size_t count = characters.size();
    while (count > 0) {
        const std::string latin = Keymap::convert(characters[count - 1], false);
        if (latin.empty() || !Keymap::isTrailingPunctuation(text::lastGrapheme(latin))) {
            break;
        }
        --count;
    }
    if (count == 0) {
        return keep();
    }
    const std::string_view rest = plain.typed.substr(
        0, static_cast<std::size_t>(characters[count - 1].data() + characters[count - 1].size() -
                                    plain.typed.data()));
    DecisionInput shorter{.word = rest,
                          .ignoredExceptions = plain.input.ignoredExceptions,
                          .forcedExceptions = plain.input.forcedExceptions,
                          .prev = plain.input.prev,
                          .earlier = plain.input.earlier,
                          .afterCaretJump = plain.input.afterCaretJump,
                          .atLineStart = plain.input.atLineStart};
    return decide(plain.data, shorter);
}

// An unknown Cyrillic word whose reading is English words joined by "." or
// "/" ("ыщгксуыюдшые" is "sources.list", "фтв.щк" is "and/or").
bool readsAsEnglishFileName(const PlainWord& plain) {
    if (plain.reading.find_first_of("./") == std::string::npos ||
        plain.data.wordsRu().contains(plain.lowered)) {
        return false;
    }
    std::size_t pieces = 0;
    std::size_t start = 0;
    while (start <= plain.reading.size()) {
        const std::size_t end =
            std::min(plain.reading.find_first_of("./", start), plain.reading.size());
        const std::string_view piece = std::string_view(plain.reading).substr(start, end - start);
        if (piece.empty() || !plain.data.wordsEn().contains(piece)) {
            return false;
        }
        ++pieces;
        start = end + 1;
    }
    return pieces >= 2;
}

bool isValidSource(const PlainWord& plain) {
    return hasValidSourceBeforeTrailingPunctuation(plain.data, plain.typed,
                                                   plain.input.forcedExceptions) ||
           plain.data.wordsRu().contains(plain.lowered) ||
           plain.data.wordsEn().contains(plain.lowered) ||
           anyVariantIn(deElongated(plain.lowered), plain.data.wordsRu(), &plain.data.wordsEn());
}

// Forced words, technical tokens and words that are already valid as typed;
// nothing when these rules leave the word to the context.
std::optional<SwapDecision> decideForcedOrValid(const PlainWord& plain, bool sourceIsValid) {
    const LayoutData& data = plain.data;
    const DecisionInput& input = plain.input;
    if (contains(LayoutDetector::forceSwap(), plain.reading) && !sourceIsValid) {
        return convert(plain.toCyrillic);
    }
    if (!sourceIsValid && !plain.toCyrillic && !input.afterCaretJump &&
        isTechTokenFromCyrillic(plain.lowered, plain.reading)) {
        return convert(false);
    }
    if (contains(input.forcedExceptions, plain.reading)) {
        return convert(plain.toCyrillic);
    }
    if (contains(LayoutDetector::forceSwap(), plain.lowered) ||
        contains(input.forcedExceptions, plain.lowered)) {
        return keep();
    }
    if (plain.latin) {
        if (contains(ExtraWords::techLatinTokens(), plain.lowered)) {
            return keep();
        }
        // A Latin word before a dot among Russian words that reads as a
        // Russian word ending in ю, б or ж ("vj." is "мою").
        const bool readsRussianWithKey =
            plain.hint == ContextHint::cyrillic && !data.wordsEn().contains(plain.lowered) &&
            data.wordsRu().contains(plain.reading) &&
            !contains(ExtraWords::enKeepShort(), Keymap::core(plain.lowered));
        if (sourceIsValid && plain.length >= 2 &&
            !contains(ExtraWords::forceRuAmb(), plain.lowered) && !readsRussianWithKey) {
            return keep();
        }
    }
    // A known Russian word of four or more letters among Latin words that
    // reads as a known English word ("руку" is "here"); a shorter one after
    // two Latin words ("афк" is "far").
    const bool latinContext = plain.length >= 4 ? plain.hint == ContextHint::latin
                                                : plain.length == 3 && amongLatinWords(plain);
    if (plain.cyrillic && sourceIsValid && latinContext && data.wordsEn().contains(plain.reading)) {
        return convert(false);
    }
    // Capitals spelling a Russian word in lower case ("ДМ" is "дм", "СВ" "св") in an
    // English sentence: an acronym typed on the wrong layout.
    if (plain.cyrillic && sourceIsValid && plain.length <= maxAcronymLength &&
        isAllCapitals(plain.typed) && inLatinSentence(plain)) {
        return convert(false);
    }
    if (plain.cyrillic && sourceIsValid && plain.length >= 2) {
        const bool commonEnglishReading =
            plain.length == 2 && plain.hint == ContextHint::latin &&
            contains(LayoutDetector::commonEnTwoLetter(), plain.reading) && plain.reading != "he";
        return commonEnglishReading ? convert(false) : keep();
    }
    return std::nullopt;
}

// A capitalised word inside a sentence of its own script, such as a name;
// the first word of a sentence or line is judged on its own, and so is a
// word among words of the other script (the dictionaries and letter
// statistics tell a name of the text's language from a wrong-layout word).
// Then one-letter words, acronyms and names, and the rules of the word's script.
SwapDecision decideInContext(const PlainWord& plain) {
    const LayoutData& data = plain.data;
    const DecisionInput& input = plain.input;
    const std::string_view typed = plain.typed;
    // A dash or number between words says nothing: the word before it does.
    const ContextHint sentenceHint = plain.hint == ContextHint::none && !isNumericToken(input.prev)
                                         ? contextHintOf(input.earlier)
                                         : plain.hint;
    const bool otherScriptContext =
        sentenceHint == (plain.toCyrillic ? ContextHint::cyrillic : ContextHint::latin);
    // A word in capitals before it is a heading or a label ("NOTE", "СОВЕТ"):
    // what follows starts anew.
    const auto insideSentence = [&] {
        return isPresent(input.prev) && !input.atLineStart && !endsSentence(data, *input.prev) &&
               !isAllCapitals(letterCore(*input.prev));
    };
    // Russian text quotes English names in Latin letters, so a Cyrillic one
    // that reads as a known English word was typed on the wrong layout.
    const auto englishNameInRussian = [&] {
        return plain.cyrillic && data.wordsEn().contains(plain.reading);
    };
    // Nor is a Latin one whose letters are no English at all but read well as Russian
    // ("Vfrfhtdbx" is "Макаревич"): names in English text read as English does.
    const auto russianNameInEnglish = [&] {
        const double source = data.plausibility(plain.lowered, false);
        return plain.latin && !data.wordsEn().contains(plain.lowered) &&
               source < unpronounceableLatin &&
               data.plausibility(plain.reading, true) > source + nameReadingLead;
    };
    if (!otherScriptContext && isCapitalised(typed) && insideSentence() &&
        !englishNameInRussian() && !russianNameInEnglish()) {
        return keep();
    }

    // A single capital letter inside a sentence of its own script is a label
    // or an initial ("plan B", "J. Smith").
    const bool ownScriptContext =
        plain.hint == (plain.toCyrillic ? ContextHint::latin : ContextHint::cyrillic);
    if (plain.length == 1 && ownScriptContext && text::isUppercase(typed) && insideSentence()) {
        return keep();
    }
    // Inside a Russian sentence a one-letter word is written in lower case, so a
    // Latin capital there is a label ("вариант B"), not a Russian word.
    if (plain.length == 1 && plain.latin && otherScriptContext && text::isUppercase(typed) &&
        insideSentence()) {
        return keep();
    }
    if (plain.length == 1) {
        return decideSingleLetter(plain);
    }
    // Short Latin capitals among Latin words are an acronym.
    if (plain.latin && plain.hint == ContextHint::latin && plain.length <= maxAcronymLength &&
        isAllCapitals(typed)) {
        return keep();
    }
    // A capitalised Latin word among Russian words that is no English word is a Russian
    // name typed on the wrong layout when its letters read more like Russian ("Kbx" is
    // "Лич", "Hfrifc" "Ракшас"); three letters or fewer say little, so they need a margin.
    // A leading symbol key may type the capital ("{fh" is "Хар").
    const auto capitalisedName = [&] {
        return isCapitalised(typed) || (!text::isLetter(text::graphemes(typed).front()) &&
                                        isCapitalised(Keymap::convert(typed, true)));
    };
    if (plain.latin && otherScriptContext && capitalisedName() &&
        !data.wordsEn().contains(plain.lowered)) {
        const auto characters = text::graphemes(typed);
        const auto letters =
            std::count_if(characters.begin(), characters.end(),
                          [](std::string_view character) { return text::isLetter(character); });
        const double lead = letters < 4 ? margin : 0.0;
        if (data.plausibility(plain.reading, true) >
            data.plausibility(plain.lowered, false) + lead) {
            return convert(true);
        }
    }
    return plain.latin ? decideLatin(plain) : decideCyrillic(plain);
}

// The rules once the word is known to be of one script and to read differently.
SwapDecision decideReading(const PlainWord& plain) {
    if (const auto again = redecideWithoutPunctuationKeys(plain)) {
        return *again;
    }
    if (plain.reading == plain.lowered) {
        return keep();
    }
    // An unknown Cyrillic word that reads as a web address ("афдсщеюсщь" is
    // "falcot.com"); ".rf" is left out, it reads "юка", a Russian ending.
    if (plain.cyrillic && !plain.data.wordsRu().contains(plain.lowered) &&
        hasDomainSuffix(plain.reading) && !plain.reading.ends_with(".rf")) {
        return convert(false);
    }
    if (plain.cyrillic && readsAsEnglishFileName(plain)) {
        return convert(false);
    }
    for (const auto character : text::graphemes(plain.reading)) {
        if (!text::isLetter(character) && character != "'") {
            return keep();
        }
    }
    if (const auto decision = decideForcedOrValid(plain, isValidSource(plain))) {
        return *decision;
    }
    return decideInContext(plain);
}

} // namespace

bool inLatinSentence(const PlainWord& plain) {
    const DecisionInput& input = plain.input;
    return !input.atLineStart && isPresent(input.prev) && !endsSentence(plain.data, *input.prev) &&
           contextHintOf(input.earlier) == ContextHint::latin &&
           (plain.hint == ContextHint::latin || isNumericToken(input.prev));
}

SwapDecision decidePlain(const LayoutData& data, const DecisionInput& input, std::string_view typed,
                         std::string lowered, bool hadNumber, ContextHint hint) {
    const auto characters = text::graphemes(lowered);
    const std::size_t length = characters.size();
    // Letters with digits among Latin words are a technical name typed on the
    // wrong layout when the letters are no Russian word ("уче3" is "ext3").
    const bool digitsAmongLatin = hadNumber && hint == ContextHint::latin &&
                                  text::hasCyrillic(lowered) && !data.wordsRu().contains(lowered);
    if ((hadNumber && length < 4 && !digitsAmongLatin) || length == 0) {
        return keep();
    }
    LiveTable toRu;
    for (const auto character : characters) {
        if (!isLayoutLetter(character)) {
            if (!toRu) {
                toRu = Keymap::liveTable(true);
            }
            if (!typesLetterOnLiveLayout(character, toRu.get())) {
                return keep();
            }
        }
    }
    if (contains(input.ignoredExceptions, lowered) ||
        contains(ExtraWords::defaultKeep(), lowered)) {
        return keep();
    }
    const bool cyrillic = text::hasCyrillic(lowered);
    const bool latin = text::hasLatinLetter(lowered);
    if (cyrillic == latin) {
        return keep();
    }
    const bool toCyrillic = !cyrillic;
    PlainWord plain{data,       input, typed, std::move(lowered), length, cyrillic, latin,
                    toCyrillic, {},    hint};
    plain.reading = text::toLower(Keymap::convert(typed, toCyrillic));
    return decideReading(plain);
}

} // namespace qz::detection::LayoutDetector::rules
