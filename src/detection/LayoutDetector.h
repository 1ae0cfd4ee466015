#pragma once

// The swap decision: was a finished word typed with the wrong layout active,
// and in which direction must it be re-read? A fixed cascade of rules.

#include "detection/CharMap.h"
#include "detection/SwapDecision.h"

#include <optional>
#include <string_view>

namespace qz::detection {

class LayoutData;

const StringSet& noWords();

struct DecisionInput {
    std::string_view word;
    // Words never to convert, lower case (the user's exceptions).
    const StringSet& ignoredExceptions = noWords();
    // Readings that force a conversion; as the word itself they force keep.
    const StringSet& forcedExceptions = noWords();
    std::optional<std::string_view> prev = std::nullopt;
    std::optional<std::string_view> earlier = std::nullopt;
    // The caret was moved with a navigation key since the previous word.
    bool afterCaretJump = false;
    // The word is the first of a line (typed after Return, or after a line break).
    bool atLineStart = false;
};

namespace LayoutDetector {

constexpr double margin = 2.0;
constexpr double shortEnSwapFloor = -10.0;

SwapDecision decide(const LayoutData& data, const DecisionInput& input);

} // namespace LayoutDetector

} // namespace qz::detection
