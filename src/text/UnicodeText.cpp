/*
 * UTF-8 helpers on top of utf8proc: splitting into user-visible characters, case mapping and
 * character tests. Most of them step through the text with decodeAt, which turns a malformed byte
 * into U+FFFD of length 1, so the loops keep advancing on broken input. Tests that take a
 * character mostly judge its first scalar and ignore combining marks after it. The views returned
 * by the grapheme functions point into the caller's text, which must outlive them.
 */
#include "text/UnicodeText.h"

#include <utf8proc.h>

namespace qz::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t scalar;
    std::size_t length;
};

// Callers keep pos below text.size(). A genuine U+FFFD takes three bytes in UTF-8, so the
// replacement scalar with length 1 identifies a malformed byte.
Decoded decodeAt(std::string_view text, std::size_t pos) {
    utf8proc_int32_t cp = 0;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
    const auto n = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    if (n <= 0) {
        return {kReplacement, 1};
    }
    return {static_cast<char32_t>(cp), static_cast<std::size_t>(n)};
}

char32_t firstScalar(std::string_view character) {
    if (character.empty()) {
        // U+0000 has the control category, so empty input is neither a letter nor a number.
        return 0;
    }
    return decodeAt(character, 0).scalar;
}

utf8proc_category_t categoryOf(char32_t scalar) {
    return static_cast<utf8proc_category_t>(
        utf8proc_category(static_cast<utf8proc_int32_t>(scalar)));
}

void appendUtf8(std::string& out, char32_t scalar) {
    // Four bytes is the longest UTF-8 form of one scalar.
    utf8proc_uint8_t buffer[4];
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(scalar), buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

std::string mapCase(std::string_view text, bool upper) {
    std::string out;
    // Only an estimate, since a mapped scalar may need more or fewer bytes. Each scalar maps to
    // exactly one other, so the number of scalars stays the same.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto [scalar, length] = decodeAt(text, pos);
        if (scalar == kReplacement && length == 1) {
            out.push_back(text[pos]); // keep malformed bytes as they are
        } else {
            const auto cp = static_cast<utf8proc_int32_t>(scalar);
            appendUtf8(out,
                       static_cast<char32_t>(upper ? utf8proc_toupper(cp) : utf8proc_tolower(cp)));
        }
        pos += length;
    }
    return out;
}

} // namespace

std::vector<std::string_view> graphemes(std::string_view text) {
    std::vector<std::string_view> out;
    out.reserve(text.size());
    std::size_t start = 0;
    std::size_t pos = 0;
    // utf8proc keeps its break context here between calls, as rules such as the pairing of flag
    // symbols depend on more than two neighbouring scalars.
    utf8proc_int32_t state = 0;
    char32_t previous = 0;
    bool first = true;
    while (pos < text.size()) {
        const auto [scalar, length] = decodeAt(text, pos);
        // A malformed byte always stands alone.
        const bool malformed =
            scalar == kReplacement && length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80;
        if (!first) {
            // Either of the first two conditions forces a break without asking utf8proc. A genuine
            // U+FFFD also ends its cluster this way, so a combining mark after it starts a new
            // one.
            const bool boundary =
                malformed || previous == kReplacement ||
                utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                                 static_cast<utf8proc_int32_t>(scalar), &state);
            if (boundary) {
                // For "e", U+0301, "x" the scalars start at bytes 0, 1 and 3. The accent gives no
                // boundary, the "x" does, so bytes 0 to 2 are stored and start moves to 3.
                out.push_back(text.substr(start, pos - start));
                start = pos;
            }
        }
        previous = malformed ? kReplacement : scalar;
        first = false;
        pos += length;
    }
    // No boundary follows the last cluster, so it is added here.
    if (start < text.size()) {
        out.push_back(text.substr(start));
    }
    return out;
}

std::size_t graphemeCount(std::string_view text) {
    return graphemes(text).size();
}

std::string_view lastGrapheme(std::string_view text) {
    const auto parts = graphemes(text);
    // The view refers to text and not to parts, so it remains valid after the vector is gone.
    return parts.empty() ? std::string_view{} : parts.back();
}

std::string_view withoutLastGrapheme(std::string_view text) {
    // Empty text gives 0 - 0 and stays empty.
    return text.substr(0, text.size() - lastGrapheme(text).size());
}

std::u32string scalars(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto [scalar, length] = decodeAt(text, pos);
        // Each malformed byte adds one U+FFFD, so the original bytes cannot be restored from the
        // result.
        out.push_back(scalar);
        pos += length;
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        utf8proc_int32_t cp = 0;
        const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
        // Calls utf8proc directly because decodeAt hides the error behind a replacement scalar.
        // Empty text is valid.
        const auto n =
            utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
        if (n <= 0) {
            return false;
        }
        pos += static_cast<std::size_t>(n);
    }
    return true;
}

std::string toLower(std::string_view text) {
    return mapCase(text, false);
}

std::string toUpper(std::string_view text) {
    return mapCase(text, true);
}

bool isLetter(std::string_view character) {
    switch (categoryOf(firstScalar(character))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
        return true;
    default:
        return false;
    }
}

bool isNumber(std::string_view character) {
    switch (categoryOf(firstScalar(character))) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

bool isWhitespace(std::string_view character) {
    const char32_t c = firstScalar(character);
    // Stands for both empty input and U+0000.
    if (c == 0) {
        return false;
    }
    // Tab to carriage return and U+0085 have the control category, so the separator categories
    // below would miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85) {
        return true;
    }
    switch (categoryOf(c)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
        return true;
    default:
        return false;
    }
}

bool isUppercase(std::string_view character) {
    const char32_t c = firstScalar(character);
    return c != 0 && utf8proc_isupper(static_cast<utf8proc_int32_t>(c));
}

bool isLowercase(std::string_view character) {
    const char32_t c = firstScalar(character);
    return c != 0 && utf8proc_islower(static_cast<utf8proc_int32_t>(c));
}

bool isAsciiDigit(std::string_view character) {
    // The size check rejects a digit followed by a combining mark, and digits of other scripts,
    // which isNumber accepts.
    return character.size() == 1 && character[0] >= '0' && character[0] <= '9';
}

bool hasControlCharacter(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto [scalar, length] = decodeAt(text, pos);
        const auto category = categoryOf(scalar);
        // Besides tabs and line breaks this finds invisible format characters such as the
        // zero-width joiner U+200D, so emoji joined with it count too. Malformed bytes decode to
        // U+FFFD, a symbol, and do not.
        if (category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_CF) {
            return true;
        }
        pos += length;
    }
    return false;
}

bool hasCyrillic(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto [scalar, length] = decodeAt(text, pos);
        // Covers the basic Cyrillic block only; the supplement starting at U+0500 does not count.
        if (scalar >= 0x0400 && scalar <= 0x04FF) {
            return true;
        }
        pos += length;
    }
    return false;
}

bool hasLatinLetter(std::string_view text) {
    // Scanning bytes is enough, since every byte of a multi-byte sequence is 0x80 or above. A
    // precomposed "é" is therefore not counted.
    for (const char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            return true;
        }
    }
    return false;
}

} // namespace qz::text
