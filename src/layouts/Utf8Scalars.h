#pragma once

// Scalar-level views of UTF-8 text that the grapheme-based text module does not
// offer: code point ranges.

#include "text/UnicodeText.h"

namespace qz::layouts {

// Decoded by the text module, the one UTF-8 decoder of the project.
using text::Scalar;
using text::scalars;

} // namespace qz::layouts
