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
        finished.word, d::Keymap::smartConvert(finished.word, toCyrillic, isValidTarget));
    if (converted == finished.word) {
        return std::nullopt;
    }
    return WordCorrection{std::move(converted), toCyrillic};
}

} // namespace qz::engine
