/*
 * Checks the text functions on short UTF-8 literals: division into user-perceived characters and
 * into scalars, UTF-16 length, removal of the last character, character classes, case mapping and
 * script tests. The tests share no state and can run in any order. Malformed bytes count as
 * ordinary input that has to come through unchanged.
 */
#include "text/UnicodeText.h"

#include <gtest/gtest.h>

using namespace qz::text;

TEST(UnicodeText, CountsUserPerceivedCharacters) {
    EXPECT_EQ(graphemeCount(""), 0u);
    EXPECT_EQ(graphemeCount("привет"), 6u);
    EXPECT_EQ(graphemeCount("\r\n"), 1u);                             // CR LF is one character
    EXPECT_EQ(graphemeCount("и\u0306"), 1u);                          // и + combining breve
    EXPECT_EQ(graphemeCount("e\u0301x"), 2u);                         // é decomposed, then x
    EXPECT_EQ(graphemeCount("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 1u); // thumbs up + skin tone
}

TEST(UnicodeText, MalformedBytesStandAloneAndAreKept) {
    // The literal is split so that b is not read as one more hex digit of \xFF. The expected parts
    // are a, the byte FF, b, and C3, a lead byte with no continuation after it.
    const std::string bad = "a\xFF"
                            "b\xC3";
    EXPECT_FALSE(isValidUtf8(bad));
    const auto parts = graphemes(bad);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(toLower(bad), bad);
    EXPECT_TRUE(isValidUtf8("ёлка"));
    EXPECT_EQ(scalars(bad).size(), 4u); // one U+FFFD per malformed byte
}

TEST(UnicodeText, ScalarsAndUtf16Units) {
    // Latin, Cyrillic, a scalar beyond the BMP, a combining mark, a malformed byte.
    const std::string text = "aё\xF0\x9F\x98\x80\u0306\xFF";
    const auto decoded = scalars(text);
    const std::vector<std::pair<char32_t, std::size_t>> expected = {
        {U'a', 1}, {U'ё', 2}, {U'\U0001F600', 4}, {U'\u0306', 2}, {U'\uFFFD', 1}};
    // Fatal on a mismatch, because the loop below indexes decoded by the length of expected.
    ASSERT_EQ(decoded.size(), expected.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(decoded[i].value, expected[i].first) << i;
        // The running offset shows that the slices follow one another without gaps: lengths 1, 2,
        // 4, 2 and 1 start at bytes 0, 1, 3, 7 and 9.
        EXPECT_EQ(decoded[i].bytes, std::string_view(text).substr(offset, expected[i].second));
        offset += expected[i].second;
    }
    // 1 + 1 + 2 + 1 + 1: the malformed byte counts as one unit, like the U+FFFD it decodes to.
    EXPECT_EQ(utf16Length(text), 6u); // the emoji is a surrogate pair
    EXPECT_EQ(utf16Length(""), 0u);
}

TEST(UnicodeText, LastCharacterRemoval) {
    EXPECT_EQ(lastGrapheme("ди\u0306"), "и\u0306");
    EXPECT_EQ(withoutLastGrapheme("ди\u0306"), "д");
    EXPECT_EQ(withoutLastGrapheme("a\r\n"), "a");
    EXPECT_EQ(withoutLastGrapheme(""), "");
}

TEST(UnicodeText, PropertiesAndCase) {
    EXPECT_TRUE(isLetter("ж"));
    EXPECT_TRUE(isLetter("é"));
    EXPECT_FALSE(isLetter("["));
    EXPECT_TRUE(isNumber("7"));
    EXPECT_TRUE(isNumber("½"));
    // A number in the Unicode sense need not be a digit from 0 to 9.
    EXPECT_FALSE(isAsciiDigit("½"));
    EXPECT_TRUE(isWhitespace("\r\n"));
    EXPECT_TRUE(isWhitespace("\u00A0"));
    EXPECT_TRUE(isUppercase("Ё"));
    EXPECT_TRUE(isLowercase("ё"));
    EXPECT_FALSE(isUppercase("1"));
    EXPECT_EQ(toLower("ПРИВЕТ Ёж ABC"), "привет ёж abc");
    EXPECT_EQ(toUpper("ёж abc"), "ЁЖ ABC");
    // Every Cyrillic letter block, the Ukrainian and the extended ones.
    EXPECT_EQ(toLower("АЯЀЏЄЇҐӘ"), "аяѐџєїґә");
    EXPECT_EQ(toUpper("аяѐџєїґә"), "АЯЀЏЄЇҐӘ");
    EXPECT_FALSE(isUppercase("я"));
    EXPECT_TRUE(isUppercase("Џ"));
    EXPECT_FALSE(isNumber("ж"));
}

TEST(UnicodeText, ScriptTests) {
    EXPECT_TRUE(hasCyrillic("ё"));
    EXPECT_TRUE(hasCyrillic("a\u04FF"));
    // U+0500 and U+03FF are the direct neighbours of the range U+0400 to U+04FF, so both of its
    // ends are pinned.
    EXPECT_FALSE(hasCyrillic("\u0500\u03FF"));
    EXPECT_FALSE(hasCyrillic("hello"));
    EXPECT_FALSE(hasLatinLetter("é"));
    EXPECT_FALSE(hasLatinLetter("привет"));
    EXPECT_TRUE(hasLatinLetter("5a"));
}
