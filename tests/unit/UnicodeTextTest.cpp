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
    const std::string bad = "a\xFF"
                            "b\xC3";
    EXPECT_FALSE(isValidUtf8(bad));
    const auto parts = graphemes(bad);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(toLower(bad), bad);
    EXPECT_TRUE(isValidUtf8("ёлка"));
    // Scalars: one per malformed byte, as U+FFFD.
    EXPECT_EQ(scalars(bad), U"a\uFFFDb\uFFFD");
    EXPECT_EQ(scalars("ё₽\xF0\x9F\x98\x80"), U"ё₽\U0001F600");
    EXPECT_EQ(scalars(""), U"");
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
    EXPECT_FALSE(isAsciiDigit("½"));
    EXPECT_TRUE(isWhitespace("\r\n"));
    EXPECT_TRUE(isWhitespace("\u00A0"));
    EXPECT_TRUE(isUppercase("Ё"));
    EXPECT_TRUE(isLowercase("ё"));
    EXPECT_FALSE(isUppercase("1"));
    EXPECT_EQ(toLower("ПРИВЕТ Ёж ABC"), "привет ёж abc");
    EXPECT_EQ(toUpper("ёж abc"), "ЁЖ ABC");
}

TEST(UnicodeText, ScriptTests) {
    EXPECT_TRUE(hasCyrillic("ё"));
    EXPECT_FALSE(hasCyrillic("hello"));
    EXPECT_FALSE(hasLatinLetter("é"));
    EXPECT_FALSE(hasLatinLetter("привет"));
    EXPECT_TRUE(hasLatinLetter("5a"));
}
