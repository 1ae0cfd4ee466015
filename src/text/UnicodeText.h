#pragma once

// The project's one door to Unicode: grapheme clusters (UAX #29), character
// properties and case mapping. Everything counts user-perceived characters.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qz::text {

// Splits UTF-8 text into extended grapheme clusters. Malformed bytes become
// clusters of their own, so no input is lost or throws.
std::vector<std::string_view> graphemes(std::string_view text);

std::size_t graphemeCount(std::string_view text);

// The last cluster of the text (empty for empty text).
std::string_view lastGrapheme(std::string_view text);

// The text without its last cluster.
std::string_view withoutLastGrapheme(std::string_view text);

bool isValidUtf8(std::string_view text);

// The Unicode scalars of UTF-8 text; a malformed byte becomes U+FFFD.
std::u32string scalars(std::string_view text);

// Full-text lower-casing (per scalar; exact for Latin and Cyrillic).
std::string toLower(std::string_view text);

// Upper-casing (per scalar; exact for Latin and Cyrillic).
std::string toUpper(std::string_view text);

// Properties of one character (a cluster); they are those of its first scalar.
bool isLetter(std::string_view character);
bool isNumber(std::string_view character);
bool isWhitespace(std::string_view character);
bool isUppercase(std::string_view character);
bool isLowercase(std::string_view character);

// A single scalar "0"…"9".
bool isAsciiDigit(std::string_view character);

// Any scalar of general category Cc or Cf (control, format).
bool hasControlCharacter(std::string_view text);

// Any scalar in U+0400…U+04FF.
bool hasCyrillic(std::string_view text);

// Any ASCII letter A–Z or a–z; no other Latin letters count.
bool hasLatinLetter(std::string_view text);

} // namespace qz::text
