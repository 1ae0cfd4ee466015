#pragma once

// Scalar-level views of UTF-8 text that the grapheme-based text module does not
// offer: code point ranges and the UTF-16 units synthetic text events carry.

#include <cstddef>
#include <string_view>
#include <vector>

namespace qz::layouts {

struct Scalar {
    char32_t value;         // U+FFFD for a malformed byte
    std::string_view bytes; // its bytes in the text (one byte when malformed)
};

std::vector<Scalar> scalars(std::string_view text);

// 2 for scalars beyond the Basic Multilingual Plane (a surrogate pair), else 1.
std::size_t utf16Length(char32_t scalar);
std::size_t utf16Length(std::string_view text);

// Consecutive pieces of the text of at most maxUnits UTF-16 units each, never
// splitting a scalar; a piece ends early rather than cut a surrogate pair.
std::vector<std::string_view> utf16Runs(std::string_view text, std::size_t maxUnits);

} // namespace qz::layouts
