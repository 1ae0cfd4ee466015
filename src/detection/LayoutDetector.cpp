#include "detection/LayoutDetector.h"

#include "detection/Keymap.h"
#include "detection/LayoutData.h"
#include "detection/TokenShape.h"
#include "detection/WordLists.h"
#include "text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace qz::detection {

const StringSet& noWords() {
    static const StringSet empty;
    return empty;
}

namespace LayoutDetector {
namespace {

constexpr double lowSourcePlausibility = -19.0;
constexpr double smallAdvantage = 1.0;
constexpr double elongatedSourceCeiling = -10.0;
constexpr std::size_t maxAcronymLength = 4;
constexpr std::array<std::string_view, 3> singleLetterReadings = {"i", "u", "a"};

SwapDecision keep() {
    return SwapDecision::keep();
}
SwapDecision convert(bool toCyrillic) {
    return SwapDecision::convert(toCyrillic);
}

bool isPresent(std::optional<std::string_view> text) {
    return text && !text->empty();
}

std::vector<std::string> splitAtHyphens(std::string_view text) {
    std::vector<std::string> pieces(1);
    for (const std::string_view c : text::graphemes(text)) {
        if (c == "-") {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

bool allIn(const std::vector<std::string>& pieces, const WordSet& dictionary) {
    for (const auto& p : pieces) {
        if (!dictionary.contains(p)) {
            return false;
        }
    }
    return true;
}

bool anyVariantIn(const std::optional<std::vector<std::string>>& variants, const WordSet& a,
                  const WordSet* b = nullptr) {
    if (!variants) {
        return false;
    }
    for (const auto& v : *variants) {
        if (a.contains(v) || (b != nullptr && b->contains(v))) {
            return true;
        }
    }
    return false;
}

// A compound of a Latin term and a Russian word ("RAID-массив") typed with
// the layouts the wrong way round: every piece, in its own script, reads as a
// known word of the other language. Converts in the direction of the last piece.
SwapDecision decideMixedHyphenated(const LayoutData& data, const std::string& hl) {
    const auto pieces = splitAtHyphens(hl);
    bool lastToCyrillic = false;
    for (const auto& piece : pieces) {
        const bool cyrillic = text::hasCyrillic(piece);
        if (piece.empty() || cyrillic == text::hasLatinLetter(piece)) {
            return keep();
        }
        const WordSet& own = cyrillic ? data.wordsRu() : data.wordsEn();
        const WordSet& other = cyrillic ? data.wordsEn() : data.wordsRu();
        if (own.contains(piece) || !other.contains(Keymap::convert(piece, !cyrillic))) {
            return keep();
        }
        lastToCyrillic = !cyrillic;
    }
    return convert(lastToCyrillic);
}

// Rules for hyphenated words.
SwapDecision decideHyphenated(const LayoutData& data, std::string_view word, std::string_view s) {
    const auto h = HyphenTokenShape::linguisticCore(word, isLayoutLetter);
    if (!h || text::toLower(*h) != s) {
        return keep();
    }
    const std::string hl = text::toLower(*h);
    if (text::hasCyrillic(hl) && text::hasLatinLetter(hl)) {
        return decideMixedHyphenated(data, hl);
    }
    if (!text::hasCyrillic(hl) && !text::hasLatinLetter(hl)) {
        return keep();
    }
    const bool d = !text::hasCyrillic(hl);
    const std::string hr = text::toLower(Keymap::convert(*h, d));
    if (contains(ExtraWords::hyphenTerms(), hl) || contains(ExtraWords::ruHyphenTerms(), hl)) {
        return keep();
    }
    if (contains(ExtraWords::hyphenTerms(), hr) || contains(ExtraWords::ruHyphenTerms(), hr)) {
        return convert(d);
    }
    const auto sourcePieces = splitAtHyphens(hl);
    const auto readingPieces = splitAtHyphens(hr);
    if (sourcePieces.size() != readingPieces.size()) {
        return keep();
    }
    for (const auto& piece : sourcePieces) {
        if (text::graphemeCount(piece) < 2) {
            return keep();
        }
    }
    for (const auto& piece : readingPieces) {
        const auto chars = text::graphemes(piece);
        if (chars.size() < 2) {
            return keep();
        }
        for (const auto c : chars) {
            if (!text::isLetter(c)) {
                return keep();
            }
        }
    }
    const bool latinSource = text::hasLatinLetter(hl);
    const WordSet& source = latinSource ? data.wordsEn() : data.wordsRu();
    const WordSet& target = latinSource ? data.wordsRu() : data.wordsEn();
    if (allIn(sourcePieces, source)) {
        return keep();
    }
    if (allIn(readingPieces, target)) {
        return convert(d);
    }
    // No piece is a known word as typed: the letter statistics of the whole
    // decide, as for a plain word ("[jcn-cbcntvt" is "хост-системе").
    bool anySourceKnown = false;
    for (const auto& p : sourcePieces) {
        anySourceKnown = anySourceKnown || source.contains(p);
    }
    if (!anySourceKnown) {
        double ps = 0;
        double pt = 0;
        for (std::size_t i = 0; i < sourcePieces.size(); ++i) {
            ps += data.plausibility(sourcePieces[i], !latinSource);
            pt += data.plausibility(readingPieces[i], latinSource);
        }
        const auto n = static_cast<double>(sourcePieces.size());
        if (pt / n > ps / n + margin) {
            return convert(d);
        }
    }
    return keep();
}

bool isSentenceEnd(std::string_view c) {
    return c == "." || c == "!" || c == "?" || c == "\u2026";
}

// The previous word ends a sentence: its last character is a sentence mark,
// or, when the word is no known word of its own script (so it was typed on
// the wrong layout), that character's other-layout reading is one.
bool isClosing(std::string_view c) {
    return c == "\"" || c == "'" || c == ")" || c == "]" || c == "\u00BB" || c == "\u201D" ||
           c == "\u2019";
}

bool endsSentence(const LayoutData& data, std::string_view word) {
    // The mark may stand behind closing quotes and brackets: «Да.» ("Yes.")
    const auto chars = text::graphemes(word);
    std::size_t n = chars.size();
    while (n > 0 && isClosing(chars[n - 1])) {
        --n;
    }
    if (n == 0) {
        return false;
    }
    const std::string_view last = chars[n - 1];
    if (isSentenceEnd(last)) {
        return true;
    }
    if (n < chars.size()) {
        return false;
    }
    const std::string_view prev = word;
    const bool cyrillic = text::hasCyrillic(prev);
    if (cyrillic == text::hasLatinLetter(prev)) {
        // No letters to tell the layout (a section number): either reading.
        return !cyrillic && (isSentenceEnd(Keymap::convert(last, true)) ||
                             isSentenceEnd(Keymap::convert(last, false)));
    }
    const std::string reading = Keymap::convert(last, !cyrillic);
    if (!isSentenceEnd(reading)) {
        return false;
    }
    const std::string lowered = text::toLower(prev);
    const WordSet& own = cyrillic ? data.wordsRu() : data.wordsEn();
    return !own.contains(lowered);
}

// A symbol whose key types a letter on the installed Cyrillic layout, as
// Shift+, types "Б": the static tables have no shifted symbols. Typographic
// quotes come from text substitution, not from a key.
bool typesLetterOnLiveLayout(std::string_view c, const CharMap* toRu) {
    if (toRu == nullptr || c.size() != 1) {
        return false;
    }
    const auto it = toRu->find(c);
    return it != toRu->end() && !it->second.empty() && text::isLetter(it->second);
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

bool isAllCapitals(std::string_view S);

// The letter core widened over edge symbols that type letters on the
// installed Cyrillic layout ("<eltv" is "Будем"), when the word so read is a
// known Russian word, or, among Russian words, a capitalised one whose Latin
// letters are no English word (a name: "\"ntydelf" is "Этенвуда") or capitals
// (an abbreviation: "U<" is "ГБ"); otherwise the plain letter core.
std::string_view widenedLetterCore(const LayoutData& data, std::string_view word,
                                   std::string_view L, ContextHint hint) {
    if (L.size() == word.size() || !text::hasLatinLetter(L) || text::hasCyrillic(L)) {
        return L;
    }
    const LiveTable toRu = Keymap::liveTable(true);
    if (!toRu) {
        return L;
    }
    std::size_t begin = static_cast<std::size_t>(L.data() - word.data());
    std::size_t end = begin + L.size();
    while (begin > 0) {
        const std::string_view c = text::lastGrapheme(word.substr(0, begin));
        if (!typesLetterOnLiveLayout(c, toRu.get())) {
            break;
        }
        begin -= c.size();
    }
    const auto after = text::graphemes(word.substr(end));
    for (const auto c : after) {
        if (!typesLetterOnLiveLayout(c, toRu.get())) {
            break;
        }
        end += c.size();
    }
    const std::string_view wide = word.substr(begin, end - begin);
    if (wide.size() == L.size() || isEnclosed(wide)) {
        return L;
    }
    const std::string cased = Keymap::convert(wide, true, toRu.get());
    const std::string reading = text::toLower(cased);
    if (data.wordsRu().contains(reading)) {
        return wide;
    }
    // Capitals only, widened over angle brackets or braces: a Russian abbreviation
    // ("U<" is "ГБ"); a Latin one stands beside quotes and colons, never these.
    const auto bracketsOnly = [&] {
        const auto coreBegin = static_cast<std::size_t>(L.data() - word.data());
        const auto coreEnd = coreBegin + L.size();
        const std::string_view edges[] = {word.substr(begin, coreBegin - begin),
                                          word.substr(coreEnd, end - coreEnd)};
        for (const auto e : edges) {
            if (e.find_first_not_of("<>{}") != std::string_view::npos) {
                return false;
            }
        }
        return true;
    };
    if (hint == ContextHint::cyrillic && isAllCapitals(cased) && text::toUpper(L) == L &&
        bracketsOnly()) {
        return wide;
    }
    const bool capitalisedName =
        hint == ContextHint::cyrillic && begin < static_cast<std::size_t>(L.data() - word.data()) &&
        text::isUppercase(text::graphemes(cased).front()) &&
        text::isLowercase(text::graphemes(L).front()) && !data.wordsEn().contains(text::toLower(L));
    return capitalisedName ? wide : L;
}

// What the rules for plain words compute once.
struct PlainWord {
    const LayoutData& data;
    const DecisionInput& input;
    std::string_view S; // letter core without edge numbers, as typed
    std::string s;      // S lower-cased
    std::size_t length; // characters of s
    bool cyr;
    bool lat;
    bool toCyr;
    std::string r; // the other reading, lower-cased
    ContextHint hint;
};

// Cyrillic word ending in keys that are sentence punctuation on the Latin
// layout: decide again without them.
std::optional<SwapDecision> redecideWithoutPunctuationKeys(const PlainWord& w) {
    if (!w.cyr || w.data.wordsRu().contains(w.s) ||
        !Keymap::isTrailingPunctuation(text::lastGrapheme(w.r))) {
        return std::nullopt;
    }
    const auto chars = text::graphemes(w.S);
    std::size_t n = chars.size();
    while (n > 0) {
        const std::string latin = Keymap::convert(chars[n - 1], false);
        if (latin.empty() || !Keymap::isTrailingPunctuation(text::lastGrapheme(latin))) {
            break;
        }
        --n;
    }
    if (n == 0) {
        return keep();
    }
    const std::string_view rest = w.S.substr(
        0, static_cast<std::size_t>(chars[n - 1].data() + chars[n - 1].size() - w.S.data()));
    DecisionInput shorter{.word = rest,
                          .ignoredExceptions = w.input.ignoredExceptions,
                          .forcedExceptions = w.input.forcedExceptions,
                          .prev = w.input.prev,
                          .earlier = w.input.earlier,
                          .afterCaretJump = w.input.afterCaretJump,
                          .atLineStart = w.input.atLineStart};
    return decide(w.data, shorter);
}

// An unknown Cyrillic word whose reading is English words joined by "." or
// "/" ("ыщгксуыюдшые" is "sources.list", "фтв.щк" is "and/or").
bool readsAsEnglishFileName(const PlainWord& w) {
    if (w.r.find_first_of("./") == std::string::npos || w.data.wordsRu().contains(w.s)) {
        return false;
    }
    std::size_t pieces = 0;
    std::size_t start = 0;
    while (start <= w.r.size()) {
        const std::size_t end = std::min(w.r.find_first_of("./", start), w.r.size());
        const std::string_view piece = std::string_view(w.r).substr(start, end - start);
        if (piece.empty() || !w.data.wordsEn().contains(piece)) {
            return false;
        }
        ++pieces;
        start = end + 1;
    }
    return pieces >= 2;
}

bool isValidSource(const PlainWord& w) {
    return hasValidSourceBeforeTrailingPunctuation(w.data, w.S, w.input.forcedExceptions) ||
           w.data.wordsRu().contains(w.s) || w.data.wordsEn().contains(w.s) ||
           anyVariantIn(deElongated(w.s), w.data.wordsRu(), &w.data.wordsEn());
}

SwapDecision decideSingleLetter(const PlainWord& w) {
    if (w.input.afterCaretJump && w.hint == ContextHint::none) {
        return keep();
    }
    if (w.lat && contains(LayoutDetector::ruSingleLetter(), w.r)) {
        if (!isPresent(w.input.prev)) {
            return convert(true);
        }
        const std::string prev = text::toLower(*w.input.prev);
        switch (w.hint) {
        case ContextHint::cyrillic:
            return contains(ExtraWords::ruLabelClassifiers(), prev) ? keep() : convert(true);
        case ContextHint::latin:
            return contains(ExtraWords::labelClassifiers(), prev) ? keep() : convert(true);
        case ContextHint::none:
            return convert(true);
        }
    }
    if (w.cyr && w.hint != ContextHint::cyrillic) {
        for (const auto reading : singleLetterReadings) {
            if (w.r == reading) {
                return isNumericToken(w.input.prev) ? keep() : convert(false);
            }
        }
    }
    return keep();
}

// A capital followed by at least one lower-case letter.
bool isCapitalised(std::string_view S) {
    const auto typed = text::graphemes(S);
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

// Two or more letters, all capitals.
bool isAllCapitals(std::string_view S) {
    std::size_t letters = 0;
    for (const auto c : text::graphemes(S)) {
        if (text::isLowercase(c)) {
            return false;
        }
        letters += text::isLetter(c) ? 1 : 0;
    }
    return letters >= 2;
}

// Abbreviations are made of the initials of words, and no Russian word starts
// with ь, ъ or ы.
bool isImpossibleRussianAbbreviation(std::string_view s) {
    return isImpossibleRussianSpelling(s) || s.find("ь") != std::string_view::npos ||
           s.find("ъ") != std::string_view::npos || s.find("ы") != std::string_view::npos;
}

// A Latin acronym used as a label inside Russian text, followed by "то".
bool isAcronymLabelBeforeTo(const PlainWord& w) {
    if (w.s != "nj" || w.S != w.s || !isPresent(w.input.prev) || !isPresent(w.input.earlier)) {
        return false;
    }
    const std::string_view prev = *w.input.prev;
    const std::string_view earlier = *w.input.earlier;
    if (text::lastGrapheme(prev) != "," || !text::hasCyrillic(earlier) ||
        text::hasLatinLetter(earlier)) {
        return false;
    }
    const std::string_view label = text::withoutLastGrapheme(prev);
    if (label.empty()) {
        return false;
    }
    std::size_t uppercase = 0;
    for (const char c : label) {
        const bool upper = c >= 'A' && c <= 'Z';
        if (!upper && !(c >= 'a' && c <= 'z')) {
            return false;
        }
        uppercase += upper ? 1 : 0;
    }
    return uppercase >= 2;
}

SwapDecision decideByPlausibility(const PlainWord& w) {
    if (w.length < 4) {
        return keep();
    }
    if (w.cyr) {
        bool hasLowercase = false;
        std::size_t letters = 0;
        for (const auto c : text::graphemes(w.S)) {
            hasLowercase = hasLowercase || text::isLowercase(c);
            letters += text::isLetter(c) ? 1 : 0;
        }
        if (!hasLowercase && letters >= 2 && !isImpossibleRussianSpelling(w.s)) {
            return keep(); // capitals: a possible Russian abbreviation
        }
    } else if (isAllCapitals(w.S)) {
        return keep(); // capitals: an acronym, whatever its letters look like
    }
    const double ps = w.data.plausibility(w.s, w.cyr);
    const double pt = w.data.plausibility(w.r, w.toCyr);
    if (pt > ps + margin) {
        return convert(w.toCyr);
    }
    if (ps <= lowSourcePlausibility && pt > ps + smallAdvantage) {
        return convert(w.toCyr);
    }
    const WordSet& target = w.toCyr ? w.data.wordsRu() : w.data.wordsEn();
    if (anyVariantIn(deElongated(w.r), target) && ps < elongatedSourceCeiling) {
        return convert(w.toCyr);
    }
    return keep();
}

SwapDecision decideLatin(const PlainWord& w) {
    const auto& wordsRu = w.data.wordsRu();
    const bool ambiguous = contains(ExtraWords::forceRuAmb(), w.s);
    const bool protectedShort = contains(ExtraWords::enKeepShort(), w.s);
    if (w.data.wordsEn().contains(w.s) && !ambiguous) {
        const bool readsRussian = w.hint == ContextHint::cyrillic && wordsRu.contains(w.r);
        return readsRussian && !protectedShort ? convert(true) : keep();
    }
    if (!wordsRu.contains(w.r)) {
        return decideByPlausibility(w);
    }
    if (w.hint != ContextHint::latin || !protectedShort) {
        return convert(true);
    }
    return isAcronymLabelBeforeTo(w) ? convert(true) : keep();
}

SwapDecision decideCyrillic(const PlainWord& w) {
    const bool knownRussian = w.data.wordsRu().contains(w.s);
    const bool readsEnglish = w.data.wordsEn().contains(w.r);
    // Capitals that read as an English word or acronym: a technical term typed
    // on the wrong layout, in Latin context or when no Russian abbreviation is spelt so.
    if (readsEnglish && !knownRussian && isAllCapitals(w.S) &&
        (w.hint == ContextHint::latin || isImpossibleRussianAbbreviation(w.s))) {
        return convert(false);
    }
    // Capitals no Russian abbreviation is spelt with (ь ъ ы are no initials).
    if (!knownRussian && w.length <= maxAcronymLength && isAllCapitals(w.S) &&
        isImpossibleRussianAbbreviation(w.s)) {
        return convert(false);
    }
    // Short Cyrillic capitals among Latin words: an acronym typed on the wrong layout.
    // (Russian abbreviations such as ГКЧП read as nothing English.)
    if (!knownRussian && w.hint == ContextHint::latin && w.length <= maxAcronymLength &&
        isAllCapitals(w.S) &&
        w.data.plausibility(w.r, false) > w.data.plausibility(w.s, true) + margin) {
        return convert(false);
    }
    if (contains(ExtraWords::forceEnAmb(), w.r) && !knownRussian) {
        return convert(false);
    }
    if (knownRussian) {
        return w.hint == ContextHint::latin && readsEnglish ? convert(false) : keep();
    }
    if (readsEnglish) {
        // Among Latin words any English reading of an unknown word will do
        // ("щр" is "oh").
        if (w.hint == ContextHint::latin) {
            return convert(false);
        }
        if (w.length == 2) {
            if (contains(LayoutDetector::commonEnTwoLetter(), w.r)) {
                return convert(false);
            }
        } else if (w.length > 3 || w.data.plausibility(w.r, false) > shortEnSwapFloor) {
            return convert(false);
        }
    }
    return decideByPlausibility(w);
}

SwapDecision decidePlain(const LayoutData& data, const DecisionInput& input, std::string_view S,
                         std::string s, bool hadNumber, ContextHint hint) {
    const auto chars = text::graphemes(s);
    const std::size_t length = chars.size();
    // Letters with digits among Latin words are a technical name typed on the
    // wrong layout when the letters are no Russian word ("уче3" is "ext3").
    const bool digitsAmongLatin = hadNumber && hint == ContextHint::latin && text::hasCyrillic(s) &&
                                  !data.wordsRu().contains(s);
    if ((hadNumber && length < 4 && !digitsAmongLatin) || length == 0) {
        return keep();
    }
    LiveTable toRu;
    for (const auto c : chars) {
        if (!isLayoutLetter(c)) {
            if (!toRu) {
                toRu = Keymap::liveTable(true);
            }
            if (!typesLetterOnLiveLayout(c, toRu.get())) {
                return keep();
            }
        }
    }
    if (contains(input.ignoredExceptions, s) || contains(ExtraWords::defaultKeep(), s)) {
        return keep();
    }
    const bool cyr = text::hasCyrillic(s);
    const bool lat = text::hasLatinLetter(s);
    if (cyr == lat) {
        return keep();
    }
    const bool toCyr = !cyr;
    PlainWord w{data, input, S, std::move(s), length, cyr, lat, toCyr, {}, hint};
    w.r = text::toLower(Keymap::convert(S, toCyr));

    if (const auto again = redecideWithoutPunctuationKeys(w)) {
        return *again;
    }
    if (w.r == w.s) {
        return keep();
    }
    // An unknown Cyrillic word that reads as a web address ("афдсщеюсщь" is
    // "falcot.com"); ".rf" is left out, it reads "юка", a Russian ending.
    if (cyr && !data.wordsRu().contains(w.s) && hasDomainSuffix(w.r) && !w.r.ends_with(".rf")) {
        return convert(false);
    }
    if (cyr && readsAsEnglishFileName(w)) {
        return convert(false);
    }
    for (const auto c : text::graphemes(w.r)) {
        if (!text::isLetter(c) && c != "'") {
            return keep();
        }
    }
    const bool V = isValidSource(w);

    // Forced words and technical tokens.
    if (contains(LayoutDetector::forceSwap(), w.r) && !V) {
        return convert(toCyr);
    }
    if (!V && !toCyr && !input.afterCaretJump && isTechTokenFromCyrillic(w.s, w.r)) {
        return convert(false);
    }
    if (contains(input.forcedExceptions, w.r)) {
        return convert(toCyr);
    }
    if (contains(LayoutDetector::forceSwap(), w.s) || contains(input.forcedExceptions, w.s)) {
        return keep();
    }

    // Words that are already valid.
    if (lat) {
        if (contains(ExtraWords::techLatinTokens(), w.s)) {
            return keep();
        }
        // A Latin word before a dot among Russian words that reads as a
        // Russian word ending in ю, б or ж ("vj." is "мою").
        const bool readsRussianWithKey =
            hint == ContextHint::cyrillic && !data.wordsEn().contains(w.s) &&
            data.wordsRu().contains(w.r) && !contains(ExtraWords::enKeepShort(), Keymap::core(w.s));
        if (V && length >= 2 && !contains(ExtraWords::forceRuAmb(), w.s) && !readsRussianWithKey) {
            return keep();
        }
    }
    // A known Russian word of four or more letters among Latin words that
    // reads as a known English word ("руку" is "here").
    if (cyr && V && length >= 4 && hint == ContextHint::latin && data.wordsEn().contains(w.r)) {
        return convert(false);
    }
    if (cyr && V && length >= 2) {
        const bool commonEnglishReading = length == 2 && hint == ContextHint::latin &&
                                          contains(LayoutDetector::commonEnTwoLetter(), w.r) &&
                                          w.r != "he";
        return commonEnglishReading ? convert(false) : keep();
    }

    // A capitalised word inside a sentence of its own script, such as a name;
    // the first word of a sentence or line is judged on its own, and so is a
    // word among words of the other script (the dictionaries and letter
    // statistics tell a name of the text's language from a wrong-layout word).
    // A dash or number between words says nothing: the word before it does.
    const ContextHint sentenceHint = hint == ContextHint::none && !isNumericToken(input.prev)
                                         ? contextHintOf(input.earlier)
                                         : hint;
    const bool otherScriptContext =
        sentenceHint == (toCyr ? ContextHint::cyrillic : ContextHint::latin);
    // A word in capitals before it is a heading or a label ("NOTE", "СОВЕТ"):
    // what follows starts anew.
    const auto insideSentence = [&] {
        return isPresent(input.prev) && !input.atLineStart && !endsSentence(data, *input.prev) &&
               !isAllCapitals(letterCore(*input.prev));
    };
    // Russian text quotes English names in Latin letters, so a Cyrillic one
    // that reads as a known English word was typed on the wrong layout.
    const auto englishNameInRussian = [&] { return cyr && data.wordsEn().contains(w.r); };
    if (!otherScriptContext && isCapitalised(S) && insideSentence() && !englishNameInRussian()) {
        return keep();
    }

    // A single capital letter inside a sentence of its own script is a label
    // or an initial ("plan B", "J. Smith").
    const bool ownScriptContext = hint == (toCyr ? ContextHint::latin : ContextHint::cyrillic);
    if (length == 1 && ownScriptContext && text::isUppercase(S) && insideSentence()) {
        return keep();
    }
    // Inside a Russian sentence a one-letter word is written in lower case, so a
    // Latin capital there is a label ("вариант B"), not a Russian word.
    if (length == 1 && lat && otherScriptContext && text::isUppercase(S) && insideSentence()) {
        return keep();
    }
    if (length == 1) {
        return decideSingleLetter(w);
    }
    // Short Latin capitals among Latin words are an acronym.
    if (lat && hint == ContextHint::latin && length <= maxAcronymLength && isAllCapitals(S)) {
        return keep();
    }
    // A capitalised Latin word among Russian words that is no English word is a Russian
    // name typed on the wrong layout when its letters read more like Russian ("Kbx" is
    // "Лич", "Hfrifc" "Ракшас"); three letters or fewer say little, so they need a margin.
    // A leading symbol key may type the capital ("{fh" is "Хар").
    const auto capitalisedName = [&] {
        return isCapitalised(S) || (!text::isLetter(text::graphemes(S).front()) &&
                                    isCapitalised(Keymap::convert(S, true)));
    };
    if (lat && otherScriptContext && capitalisedName() && !w.data.wordsEn().contains(w.s)) {
        const auto core = text::graphemes(S);
        const auto letters = std::count_if(core.begin(), core.end(),
                                           [](std::string_view c) { return text::isLetter(c); });
        const double lead = letters < 4 ? margin : 0.0;
        if (w.data.plausibility(w.r, true) > w.data.plausibility(w.s, false) + lead) {
            return convert(true);
        }
    }
    return lat ? decideLatin(w) : decideCyrillic(w);
}

std::string_view trimNumbers(std::string_view L) {
    auto chars = text::graphemes(L);
    std::size_t first = 0;
    while (first < chars.size() && text::isNumber(chars[first])) {
        ++first;
    }
    std::size_t end = chars.size();
    while (end > first && text::isNumber(chars[end - 1])) {
        --end;
    }
    if (first == end) {
        return {};
    }
    const auto begin = static_cast<std::size_t>(chars[first].data() - L.data());
    const auto stop =
        static_cast<std::size_t>(chars[end - 1].data() + chars[end - 1].size() - L.data());
    return L.substr(begin, stop - begin);
}

// Cyrillic keys that are sentence punctuation on the Latin layout (б ю ж) at
// the end of a Cyrillic word, taken off; the word unchanged otherwise.
std::string_view withoutPunctuationKeys(std::string_view word) {
    if (!text::hasCyrillic(word)) {
        return word;
    }
    const auto chars = text::graphemes(word);
    std::size_t n = chars.size();
    while (n > 0 && text::isLetter(chars[n - 1]) &&
           Keymap::isTrailingPunctuation(Keymap::convert(chars[n - 1], false))) {
        --n;
    }
    return n == 0 ? std::string_view{}
                  : word.substr(0, static_cast<std::size_t>(chars[n - 1].data() +
                                                            chars[n - 1].size() - word.data()));
}

// A word ends at its closing bracket or quote: the б ю ж keys after it are
// the Latin layout's punctuation ("луктуд)ю" is "kernel).").
std::string_view withoutKeysAfterClosing(std::string_view L) {
    const std::string_view head = withoutPunctuationKeys(L);
    if (head.size() == L.size() || head.empty()) {
        return L;
    }
    const std::string_view last = text::lastGrapheme(head);
    if (isLayoutLetter(last) || text::isNumber(last)) {
        return L;
    }
    return letterCore(head);
}

// A Cyrillic token that starts with a dot is a path typed on the Cyrillic
// layout (its "/" key types "."): no Russian word starts with a dot.
bool isPathOnCyrillicLayout(std::string_view word) {
    // The home directory "~/" is "Ё." there, and a file pattern "*." is "*ю".
    static constexpr std::string_view home = "\u0401.";
    static constexpr std::string_view pattern = "*\u044E";
    if (word.starts_with(home)) {
        word.remove_prefix(home.size() - 1);
    } else if (word.starts_with(pattern) && word.size() > pattern.size()) {
        const auto lead = static_cast<unsigned char>(word[pattern.size()]);
        return lead >= 0xD0 && lead <= 0xD3 && !text::hasLatinLetter(word);
    }
    if (word.size() < 3 || word.front() != '.' || text::hasLatinLetter(word) ||
        hasDomainSuffix(word)) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(word[1]);
    return lead >= 0xD0 && lead <= 0xD3;
}

// Digits with "ю" after them ("9ю3ю2ю" is "9.3.2."): the "." key of the
// Latin layout typed on the Cyrillic one. No Russian word is spelt so.
bool isNumberOnCyrillicLayout(std::string_view word) {
    static constexpr std::string_view yu = "\u044E";
    bool digitBefore = false;
    bool sawYu = false;
    std::size_t i = 0;
    while (i < word.size()) {
        if (word[i] >= '0' && word[i] <= '9') {
            digitBefore = true;
            ++i;
        } else if (word.substr(i, yu.size()) == yu && digitBefore) {
            sawYu = true;
            digitBefore = false;
            i += yu.size();
        } else {
            return false;
        }
    }
    return sawYu;
}

// Two or more dots after a Latin word are an ellipsis: no Russian word ends
// in "юю".
std::string_view withoutEllipsis(std::string_view L) {
    if (!L.ends_with("..") || text::hasCyrillic(L)) {
        return L;
    }
    while (L.ends_with(".")) {
        L.remove_suffix(1);
    }
    return L;
}

// A file extension or hidden file (".dsc", "*.deb"); a Russian word that
// starts with "ю" typed on the Latin layout starts with "." as well.
bool isFileNamePattern(std::string_view word) {
    const std::string_view rest = word.starts_with("*.")  ? word.substr(2)
                                  : word.starts_with(".") ? word.substr(1)
                                                          : std::string_view{};
    return !rest.empty() && std::isalpha(static_cast<unsigned char>(rest.front())) != 0;
}

// An option, identifier or address typed on the wrong layout: its letter
// runs are all of one script, none is a known word of it, and some reads as
// a known word of the other ("--туецщкл" is "--network", "дм_мфк" "lv_var").
std::optional<bool> technicalTokenTypedOnOtherLayout(const LayoutData& data,
                                                     std::string_view word) {
    const bool cyrillic = text::hasCyrillic(word);
    if (cyrillic == text::hasLatinLetter(word)) {
        return std::nullopt;
    }
    const WordSet& own = cyrillic ? data.wordsRu() : data.wordsEn();
    const WordSet& other = cyrillic ? data.wordsEn() : data.wordsRu();
    // Letter runs of the text; the callback says whether to go on.
    const auto forEachRun = [](const std::string& text, const auto& visit) {
        std::string run;
        for (const auto c : text::graphemes(text)) {
            if (text::isLetter(c)) {
                run += c;
                continue;
            }
            if (!run.empty() && !visit(run)) {
                return false;
            }
            run.clear();
        }
        return run.empty() || visit(run);
    };
    const std::string lowered = text::toLower(word);
    if (!forEachRun(lowered, [&](const std::string& run) { return !own.contains(run); })) {
        return std::nullopt;
    }
    // The reading's runs: "." and "," typed as ю and б split them there. A
    // lone letter ("%c") is no evidence.
    bool anyOtherKnown = false;
    forEachRun(Keymap::convert(lowered, !cyrillic), [&](const std::string& run) {
        anyOtherKnown = text::graphemeCount(run) >= 2 && other.contains(run);
        return !anyOtherKnown;
    });
    if (!anyOtherKnown) {
        return std::nullopt;
    }
    return !cyrillic;
}

// "@" is Shift+2 on the Latin layout, '"' on the Cyrillic one; no Cyrillic
// word has a quote inside.
bool hasAtSignOnCyrillicLayout(std::string_view word) {
    const auto at = word.find('"');
    return at != std::string_view::npos && at > 0 && at + 1 < word.size() &&
           text::hasCyrillic(word) && !text::hasLatinLetter(word) &&
           static_cast<unsigned char>(word[at - 1]) >= 0x80 &&
           static_cast<unsigned char>(word[at + 1]) >= 0x80;
}

// Russian abbreviations typed on the Latin layout, whose "/" key types the
// Cyrillic ".": "n/l/" is "т.д.".
bool isRussianAbbreviationOnLatinLayout(std::string_view word) {
    const std::string_view core = Keymap::core(word);
    if (core.size() < 4 || core.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < core.size(); i += 2) {
        if (!std::islower(static_cast<unsigned char>(core[i])) || core[i + 1] != '/') {
            return false;
        }
    }
    return true;
}

// A word typed on the wrong layout can look like a web address ("uflk.rf" is
// "гадюка"): its reading as a known word outweighs the suffix.
bool readsAsKnownWord(const LayoutData& data, std::string_view word) {
    const std::string_view L = letterCore(word);
    const bool cyrillic = text::hasCyrillic(L);
    if (cyrillic == text::hasLatinLetter(L)) {
        return false;
    }
    const WordSet& target = cyrillic ? data.wordsEn() : data.wordsRu();
    const std::string reading = text::toLower(Keymap::convert(L, !cyrillic));
    return target.contains(reading) || target.contains(Keymap::core(reading)) ||
           (reading.find('-') != std::string::npos && allIn(splitAtHyphens(reading), target));
}

} // namespace

SwapDecision decide(const LayoutData& data, const DecisionInput& input) {
    const std::string_view word = input.word;
    if (isRussianAbbreviationOnLatinLayout(word)) {
        return convert(true);
    }
    if (hasTechnicalShape(word) || hasAtSignOnCyrillicLayout(word)) {
        if (const auto direction = technicalTokenTypedOnOtherLayout(data, word)) {
            return convert(*direction);
        }
        return keep();
    }
    const bool technical =
        (hasDomainSuffix(word) || isFileNamePattern(word)) && !readsAsKnownWord(data, word);
    if (technical || isEmoticon(word) || isCommandOption(word) || isDottedAbbreviation(word)) {
        return keep();
    }
    if (isPathOnCyrillicLayout(word) || isNumberOnCyrillicLayout(word)) {
        return convert(false);
    }
    const ContextHint hint = contextHintOf(input.prev);
    const std::string_view core = withoutKeysAfterClosing(withoutEllipsis(letterCore(word)));
    const std::string_view L = widenedLetterCore(data, word, core, hint);
    const auto& ignored = input.ignoredExceptions;
    if (!ignored.empty() &&
        (contains(ignored, text::toLower(L)) || contains(ignored, text::toLower(Keymap::core(L))) ||
         contains(ignored, text::toLower(word)))) {
        return keep();
    }
    // Capitals widened over symbol keys among Russian words: a Russian abbreviation.
    if (L.size() > core.size() && hint == ContextHint::cyrillic && !text::hasCyrillic(L) &&
        isAllCapitals(Keymap::convert(L, true))) {
        return convert(true);
    }
    bool hadNumber = false;
    for (const auto c : text::graphemes(L)) {
        hadNumber = hadNumber || text::isNumber(c);
    }
    const std::string_view S = hadNumber ? trimNumbers(L) : L;
    std::string s = text::toLower(S);
    if (isCamelCaseIdentifier(S)) {
        return keep();
    }
    if (s.find('-') != std::string::npos) {
        const SwapDecision decision = decideHyphenated(data, word, s);
        const std::string_view shorter = withoutPunctuationKeys(word);
        if (!decision.isConvert() && shorter.size() < word.size() && !shorter.empty()) {
            DecisionInput again = input;
            again.word = shorter;
            return LayoutDetector::decide(data, again);
        }
        return decision;
    }
    return decidePlain(data, input, S, std::move(s), hadNumber, hint);
}

} // namespace LayoutDetector

} // namespace qz::detection
