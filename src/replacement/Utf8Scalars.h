#pragma once

// Scalar-level views of UTF-8 text that the grapheme-based text module does not
// offer: code point ranges and the UTF-16 units synthetic text events carry.

#include "text/UnicodeText.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace qz::replacement {

// Decoded by the text module, the one UTF-8 decoder of the project.
using text::Scalar;
using text::scalars;

// 2 for scalars beyond the Basic Multilingual Plane (a surrogate pair), else 1.
std::size_t utf16Length(char32_t scalar);
using text::utf16Length;

// Consecutive pieces of the text of at most maxUnits UTF-16 units each, never
// splitting a scalar; a piece ends early rather than cut a surrogate pair.
std::vector<std::string_view> utf16Runs(std::string_view text, std::size_t maxUnits);

} // namespace qz::replacement
