#pragma once

// The decision and re-typing of one finished word, shared by the keystroke
// engine and the text-fix command.

#include "detection/CharMap.h"

#include <optional>
#include <string>
#include <string_view>

namespace qz::detection {
class LayoutData;
}

namespace qz::engine {

struct WordCorrection {
    std::string converted;
    bool toCyrillic;
};

struct FinishedWord {
    std::string_view word;
    std::optional<std::string_view> prev = std::nullopt;
    std::optional<std::string_view> earlier = std::nullopt;
    bool afterCaretJump = false;
    bool atLineStart = false;
};

// The converted word when the word was typed on the wrong layout; nothing when
// it stays as typed (or converting would change nothing).
std::optional<WordCorrection> correctFinishedWord(const detection::LayoutData& data,
                                                  const FinishedWord& finished,
                                                  const detection::StringSet& userExceptions);

} // namespace qz::engine
