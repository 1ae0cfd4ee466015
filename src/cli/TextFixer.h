#pragma once

// Rewrites a text as the keystroke engine would have corrected it word by
// word, had it been typed with an English or Russian layout active.

#include "detection/CharMap.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qz::detection {
class LayoutData;
}

namespace qz::cli {

struct FixStats {
    std::size_t words = 0;
    std::size_t toCyrillic = 0;
    std::size_t toLatin = 0;
};

class TextFixer {
  public:
    TextFixer(const detection::LayoutData& data, detection::StringSet userExceptions);

    // The input must be valid UTF-8; whitespace is written back exactly as read.
    std::string fix(std::string_view input);

    const FixStats& stats() const { return stats_; }

  private:
    const detection::LayoutData& data_;
    detection::StringSet userExceptions_;
    FixStats stats_;
};

// One personal exception per line, lower-cased; blank lines are skipped.
detection::StringSet parseExceptionList(std::string_view contents);

} // namespace qz::cli
