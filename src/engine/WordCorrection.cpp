#include "engine/WordCorrection.h"

#include "detection/Keymap.h"
#include "detection/LayoutData.h"
#include "detection/LayoutDetector.h"
#include "text/UnicodeText.h"

namespace qz::engine {
namespace {

bool isTypographicQuote(std::string_view c) {
    return c == "\u201C" || c == "\u201D" || c == "\u201E" || c == "\u2018" || c == "\u2019" ||
           c == "\u00AB" || c == "\u00BB";
}

// Typographic quotes around a word are the text's punctuation, not keys: no
// key types them, so they stay as they stand.
std::string keepTypographicQuotes(std::string_view typed, std::string converted) {
    const auto before = text::graphemes(typed);
    const auto after = text::graphemes(converted);
    if (before.size() != after.size()) {
        return converted;
    }
    std::size_t first = 0;
    while (first < before.size() && !text::isLetter(before[first])) {
        ++first;
    }
    std::size_t last = before.size();
    while (last > first && !text::isLetter(before[last - 1])) {
        --last;
    }
    bool changed = false;
    std::string out;
    out.reserve(converted.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool edge = i < first || i >= last;
        const bool restore = edge && isTypographicQuote(before[i]) && after[i] != before[i];
        out += restore ? before[i] : after[i];
        changed = changed || restore;
    }
    return changed ? out : converted;
}

// A compound whose pieces were typed on different layouts: each piece is
// read in the other layout of its own script; the last keeps its punctuation.
std::string convertEachPiece(std::string_view word, bool lastToCyrillic,
                             const detection::WordPredicate& isValidTarget) {
    std::string out;
    out.reserve(word.size() + word.size() / 2);
    std::size_t start = 0;
    while (true) {
        const auto hyphen = word.find('-', start);
        const std::string_view piece = word.substr(
            start, hyphen == std::string_view::npos ? std::string_view::npos : hyphen - start);
        if (hyphen == std::string_view::npos) {
            out += detection::Keymap::smartConvert(piece, lastToCyrillic, isValidTarget);
            return out;
        }
        out += detection::Keymap::convert(piece, !text::hasCyrillic(piece));
        out += '-';
        start = hyphen + 1;
    }
}

} // namespace

std::optional<WordCorrection> correctFinishedWord(const detection::LayoutData& data,
                                                  const FinishedWord& finished,
                                                  const detection::StringSet& userExceptions) {
    namespace d = qz::detection;
    const d::SwapDecision decision =
        d::LayoutDetector::decide(data, {.word = finished.word,
                                         .ignoredExceptions = userExceptions,
                                         .prev = finished.prev,
                                         .earlier = finished.earlier,
                                         .afterCaretJump = finished.afterCaretJump,
                                         .atLineStart = finished.atLineStart});
    if (!decision.isConvert()) {
        return std::nullopt;
    }
    const bool toCyrillic = decision.toCyrillic();
    const d::WordSet& target = toCyrillic ? data.wordsRu() : data.wordsEn();
    const auto isValidTarget = [&target](std::string_view candidate) {
        return target.contains(candidate);
    };
    std::string converted = keepTypographicQuotes(
        finished.word, text::hasCyrillic(finished.word) && text::hasLatinLetter(finished.word)
                           ? convertEachPiece(finished.word, toCyrillic, isValidTarget)
                           : d::Keymap::smartConvert(finished.word, toCyrillic, isValidTarget));
    if (converted == finished.word) {
        return std::nullopt;
    }
    return WordCorrection{std::move(converted), toCyrillic};
}

} // namespace qz::engine
