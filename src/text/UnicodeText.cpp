#include "text/UnicodeText.h"

#include <utf8proc.h>

namespace qz::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t scalar;
    std::size_t length;
};

Decoded decodeAt(std::string_view text, std::size_t pos) {
    // ASCII and two-byte scalars (Cyrillic among them) decode without the library.
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    if (b0 >= 0xC2 && b0 <= 0xDF && pos + 1 < text.size()) {
        const auto b1 = static_cast<unsigned char>(text[pos + 1]);
        if ((b1 & 0xC0) == 0x80) {
            return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F)), 2};
        }
    }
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
        return 0;
    }
    return decodeAt(character, 0).scalar;
}

// Scalars that never join a neighbour into one cluster: printable ASCII and
// the Cyrillic letters (not the combining marks U+0483-U+0489).
bool standsAlone(char32_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0x0400 && c <= 0x0482) || (c >= 0x048A && c <= 0x04FF);
}

bool isBasicCyrillicLetter(char32_t c) {
    return c >= 0x0400 && c <= 0x045F;
}

utf8proc_category_t categoryOf(char32_t scalar) {
    return static_cast<utf8proc_category_t>(
        utf8proc_category(static_cast<utf8proc_int32_t>(scalar)));
}

void appendUtf8(std::string& out, char32_t scalar) {
    utf8proc_uint8_t buffer[4];
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(scalar), buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

std::string mapCase(std::string_view text, bool upper) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto [scalar, length] = decodeAt(text, pos);
        if (scalar == kReplacement && length == 1) {
            out.push_back(text[pos]); // keep malformed bytes as they are
        } else if (scalar < 0x80) {
            const char c = static_cast<char>(scalar);
            out.push_back(upper ? (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c)
                                : (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c));
        } else if (isBasicCyrillicLetter(scalar)) {
            const bool isUpper = scalar < 0x0430;
            char32_t mapped = scalar;
            if (upper && !isUpper) {
                mapped = scalar >= 0x0450 ? scalar - 0x50 : scalar - 0x20;
            } else if (!upper && isUpper) {
                mapped = scalar < 0x0410 ? scalar + 0x50 : scalar + 0x20;
            }
            appendUtf8(out, mapped);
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

std::vector<Scalar> scalars(std::string_view text) {
    std::vector<Scalar> out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto [scalar, length] = decodeAt(text, pos);
        out.push_back({scalar, text.substr(pos, length)});
        pos += length;
    }
    return out;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto [scalar, length] = decodeAt(text, pos);
        units += scalar > 0xFFFF ? 2 : 1;
        pos += length;
    }
    return units;
}

std::vector<std::string_view> graphemes(std::string_view text) {
    std::vector<std::string_view> out;
    out.reserve(text.size());
    std::size_t start = 0;
    std::size_t pos = 0;
    utf8proc_int32_t state = 0;
    char32_t previous = 0;
    bool first = true;
    while (pos < text.size()) {
        const auto [scalar, length] = decodeAt(text, pos);
        // A malformed byte always stands alone.
        const bool malformed =
            scalar == kReplacement && length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80;
        if (!first) {
            const bool simple = standsAlone(previous) && standsAlone(scalar);
            if (simple) {
                state = 0;
            }
            const bool boundary =
                simple || malformed || previous == kReplacement ||
                utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                                 static_cast<utf8proc_int32_t>(scalar), &state);
            if (boundary) {
                out.push_back(text.substr(start, pos - start));
                start = pos;
            }
        }
        previous = malformed ? kReplacement : scalar;
        first = false;
        pos += length;
    }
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
    return parts.empty() ? std::string_view{} : parts.back();
}

std::string_view withoutLastGrapheme(std::string_view text) {
    return text.substr(0, text.size() - lastGrapheme(text).size());
}

bool isValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        utf8proc_int32_t cp = 0;
        const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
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
    const char32_t c = firstScalar(character);
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    if (isBasicCyrillicLetter(c)) {
        return true;
    }
    switch (categoryOf(c)) {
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
    const char32_t c = firstScalar(character);
    if (c < 0x80) {
        return c >= '0' && c <= '9';
    }
    if (isBasicCyrillicLetter(c)) {
        return false;
    }
    switch (categoryOf(c)) {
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
    if (c == 0) {
        return false;
    }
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
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z';
    }
    if (isBasicCyrillicLetter(c)) {
        return c < 0x0430;
    }
    return c != 0 && utf8proc_isupper(static_cast<utf8proc_int32_t>(c));
}

bool isLowercase(std::string_view character) {
    const char32_t c = firstScalar(character);
    if (c < 0x80) {
        return c >= 'a' && c <= 'z';
    }
    if (isBasicCyrillicLetter(c)) {
        return c >= 0x0430;
    }
    return c != 0 && utf8proc_islower(static_cast<utf8proc_int32_t>(c));
}

bool isAsciiDigit(std::string_view character) {
    return character.size() == 1 && character[0] >= '0' && character[0] <= '9';
}

bool hasControlCharacter(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto [scalar, length] = decodeAt(text, pos);
        const auto category = categoryOf(scalar);
        if (category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_CF) {
            return true;
        }
        pos += length;
    }
    return false;
}

bool hasCyrillic(std::string_view text) {
    // U+0400-U+04FF are the two-byte sequences led by D0-D3.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xD0 && lead <= 0xD3 &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            return true;
        }
    }
    return false;
}

bool hasLatinLetter(std::string_view text) {
    for (const char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            return true;
        }
    }
    return false;
}

} // namespace qz::text
