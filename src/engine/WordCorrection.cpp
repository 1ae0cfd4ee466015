#include "engine/WordCorrection.h"

#include "detection/Keymap.h"
#include "detection/LayoutData.h"
#include "detection/LayoutDetector.h"

namespace qz::engine {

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
    std::string converted = d::Keymap::smartConvert(finished.word, toCyrillic, isValidTarget);
    if (converted == finished.word) {
        return std::nullopt;
    }
    return WordCorrection{std::move(converted), toCyrillic};
}

} // namespace qz::engine
