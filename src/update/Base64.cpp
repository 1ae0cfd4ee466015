/*
 * Converts between bytes and base64 text in groups of three bytes and four characters, each group
 * passing through a 24-bit chunk. The decoder accepts only text the encoder could have produced,
 * so comparing encoded forms is the same as comparing bytes.
 */
#include "update/Base64.h"

#include <cstdint>

namespace qz::update {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for "=" as well, so the decoder must deal with padding before it calls this.
int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

} // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t chunk = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            chunk |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            chunk |= static_cast<std::uint8_t>(bytes[i + 2]);
        }
        out += kAlphabet[(chunk >> 18) & 63];
        out += kAlphabet[(chunk >> 12) & 63];
        // Missing input bytes are zero in chunk and show as "=": the single byte "M" (0x4d)
        // becomes "TQ==".
        out += i + 1 < bytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int padding = 0;
        std::uint32_t chunk = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            // Padding may stand only in the last two places of the last group. The zero bits
            // shifted in keep the other characters at their usual positions.
            if (c == '=' && last && j >= 2) {
                ++padding;
                chunk <<= 6;
                continue;
            }
            int v = valueOf(c);
            // A digit after padding, as in "TQ=A", is refused here.
            if (v < 0 || padding > 0) {
                return std::nullopt;
            }
            chunk = (chunk << 6) | static_cast<std::uint32_t>(v);
        }
        // Bits under the padding must be zero, so every byte string has one encoding.
        if ((padding == 1 && (chunk & 0xff) != 0) || (padding == 2 && (chunk & 0xffff) != 0)) {
            // "TQ==" gives 0x4d0000 and passes; "TR==" gives 0x4d1000 and is refused, though both
            // would decode to "M".
            return std::nullopt;
        }
        out += static_cast<char>((chunk >> 16) & 0xff);
        if (padding < 2) {
            out += static_cast<char>((chunk >> 8) & 0xff);
        }
        if (padding < 1) {
            out += static_cast<char>(chunk & 0xff);
        }
    }
    return out;
}

} // namespace qz::update
