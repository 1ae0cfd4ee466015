#include "detection/DetectorRules.h"
#include "detection/Keymap.h"
#include "detection/WordLists.h"
#include "text/UnicodeText.h"

namespace qz::detection::LayoutDetector::rules {
namespace {

// A compound of a Latin term and a Russian word ("RAID-массив") typed with
// the layouts the wrong way round: every piece, in its own script, reads as a
// known word of the other language. Converts in the direction of the last piece.
SwapDecision decideMixedHyphenated(const LayoutData& data, const std::string& lowered) {
    const auto pieces = splitAtHyphens(lowered);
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

// Every piece has two characters or more; the reading's pieces are letters only.
bool piecesAreWords(const std::vector<std::string>& sourcePieces,
                    const std::vector<std::string>& readingPieces) {
    for (const auto& piece : sourcePieces) {
        if (text::graphemeCount(piece) < 2) {
            return false;
        }
    }
    for (const auto& piece : readingPieces) {
        const auto characters = text::graphemes(piece);
        if (characters.size() < 2) {
            return false;
        }
        for (const auto character : characters) {
            if (!text::isLetter(character)) {
                return false;
            }
        }
    }
    return true;
}

// No piece is a known word as typed: the letter statistics of the whole
// decide, as for a plain word ("[jcn-cbcntvt" is "хост-системе").
bool readingIsMorePlausible(const LayoutData& data, const std::vector<std::string>& sourcePieces,
                            const std::vector<std::string>& readingPieces, bool latinSource) {
    double sourcePlausibility = 0;
    double readingPlausibility = 0;
    for (std::size_t i = 0; i < sourcePieces.size(); ++i) {
        sourcePlausibility += data.plausibility(sourcePieces[i], !latinSource);
        readingPlausibility += data.plausibility(readingPieces[i], latinSource);
    }
    const auto pieceCount = static_cast<double>(sourcePieces.size());
    return readingPlausibility / pieceCount > sourcePlausibility / pieceCount + margin;
}

} // namespace

std::vector<std::string> splitAtHyphens(std::string_view text) {
    std::vector<std::string> pieces(1);
    for (const std::string_view character : text::graphemes(text)) {
        if (character == "-") {
            pieces.emplace_back();
        } else {
            pieces.back() += character;
        }
    }
    return pieces;
}

bool allIn(const std::vector<std::string>& pieces, const WordSet& dictionary) {
    for (const auto& piece : pieces) {
        if (!dictionary.contains(piece)) {
            return false;
        }
    }
    return true;
}

SwapDecision decideHyphenated(const LayoutData& data, std::string_view word,
                              std::string_view lowered) {
    const auto hyphenCore = HyphenTokenShape::linguisticCore(word, isLayoutLetter);
    // The core may take in symbol keys of the installed layout's letters ("{f-[f" is "Ха-ха").
    const bool widened = hyphenCore && lowered.size() > hyphenCore->size() &&
                         lowered.ends_with(text::toLower(*hyphenCore));
    if (!hyphenCore || (text::toLower(*hyphenCore) != lowered && !widened)) {
        return keep();
    }
    const std::string source = widened ? std::string(lowered) : text::toLower(*hyphenCore);
    if (text::hasCyrillic(source) && text::hasLatinLetter(source)) {
        return decideMixedHyphenated(data, source);
    }
    if (!text::hasCyrillic(source) && !text::hasLatinLetter(source)) {
        return keep();
    }
    const bool toCyrillic = !text::hasCyrillic(source);
    const std::string reading =
        text::toLower(Keymap::convert(widened ? lowered : *hyphenCore, toCyrillic));
    if (contains(ExtraWords::hyphenTerms(), source) ||
        contains(ExtraWords::ruHyphenTerms(), source)) {
        return keep();
    }
    if (contains(ExtraWords::hyphenTerms(), reading) ||
        contains(ExtraWords::ruHyphenTerms(), reading)) {
        return convert(toCyrillic);
    }
    const auto sourcePieces = splitAtHyphens(source);
    const auto readingPieces = splitAtHyphens(reading);
    if (sourcePieces.size() != readingPieces.size() ||
        !piecesAreWords(sourcePieces, readingPieces)) {
        return keep();
    }
    const bool latinSource = text::hasLatinLetter(source);
    const WordSet& sourceWords = latinSource ? data.wordsEn() : data.wordsRu();
    const WordSet& targetWords = latinSource ? data.wordsRu() : data.wordsEn();
    if (allIn(sourcePieces, sourceWords)) {
        return keep();
    }
    if (allIn(readingPieces, targetWords)) {
        return convert(toCyrillic);
    }
    bool anySourceKnown = false;
    for (const auto& piece : sourcePieces) {
        anySourceKnown = anySourceKnown || sourceWords.contains(piece);
    }
    if (!anySourceKnown && readingIsMorePlausible(data, sourcePieces, readingPieces, latinSource)) {
        return convert(toCyrillic);
    }
    return keep();
}

} // namespace qz::detection::LayoutDetector::rules
