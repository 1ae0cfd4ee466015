#include "detection/TokenShape.h"

#include "detection/LayoutData.h"

#include <gtest/gtest.h>

using namespace qz::detection;
using namespace qz::detection::LayoutDetector;

TEST(TokenShape, ContextHint) {
    EXPECT_EQ(contextHintOf(std::nullopt), ContextHint::none);
    EXPECT_EQ(contextHintOf(""), ContextHint::none);
    EXPECT_EQ(contextHintOf("2024"), ContextHint::none);
    EXPECT_EQ(contextHintOf("ок"), ContextHint::cyrillic);
    EXPECT_EQ(contextHintOf("Ok"), ContextHint::latin);
    EXPECT_EQ(contextHintOf("ok5"), ContextHint::latin);
}

TEST(TokenShape, LayoutLetters) {
    for (const char* c : {"a", "ж", "é", "`", "[", "]", ";", "'", ",", "."}) {
        EXPECT_TRUE(isLayoutLetter(c)) << c;
    }
    for (const char* c : {"/", "1", "!", "-", "{"}) {
        EXPECT_FALSE(isLayoutLetter(c)) << c;
    }
}

TEST(TokenShape, LetterCore) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(ghbdtn)", "ghbdtn"},
        {"ghbdtn,", "ghbdtn,"},
        {"(ghbdtn),", "ghbdtn),"},
        {"\u201Cghbdtn!\u201D", "ghbdtn"},
        {"?!", ""},
        {"...", "..."},
        {"\"2024\"", "2024"},
    };
    for (const auto& [word, core] : cases) {
        EXPECT_EQ(letterCore(word), core) << word;
    }
}

TEST(TokenShape, LinguisticCore) {
    const auto core = [](std::string_view w) {
        return HyphenTokenShape::linguisticCore(w, isLayoutLetter);
    };
    EXPECT_EQ(core("(wi-fi)"), std::optional<std::string>("wi-fi"));
    EXPECT_EQ(core("Wi-Fi!"), std::optional<std::string>("Wi-Fi"));
    EXPECT_EQ(core("-wi-fi"), std::nullopt);
    EXPECT_EQ(core("wi-fi-"), std::nullopt);
    EXPECT_EQ(core("wi--fi"), std::nullopt);
    EXPECT_EQ(core("covid-19"), std::nullopt);
    EXPECT_EQ(core("hello"), std::nullopt);
    EXPECT_EQ(core(""), std::nullopt);
    EXPECT_EQ(core("--"), std::nullopt);
}

TEST(TokenShape, DeElongated) {
    using V = std::vector<std::string>;
    EXPECT_EQ(deElongated("cooool"), std::optional<V>(V{"cool", "col"}));
    EXPECT_EQ(deElongated("Cooool"), std::optional<V>(V{"Cool", "Col"}));
    EXPECT_EQ(deElongated("приииивет"), std::optional<V>(V{"приивет", "привет"}));
    EXPECT_EQ(deElongated("aaa"), std::optional<V>(V{"aa", "a"}));
    EXPECT_EQ(deElongated("hello"), std::nullopt);
    EXPECT_EQ(deElongated("aab"), std::nullopt);
    // Case-sensitive comparison: "aAa" is no run.
    EXPECT_EQ(deElongated("aAa"), std::nullopt);
    // Both texts equal once every run was exactly three or cut to the same.
    EXPECT_EQ(deElongated("aaab"), std::optional<V>(V{"aab", "ab"}));
}

TEST(TokenShape, ValidSourceBeforeTrailingPunctuation) {
    const LayoutData data({}, {}, WordSet{"привет"}, WordSet{"hello", "nj"});
    EXPECT_TRUE(hasValidSourceBeforeTrailingPunctuation(data, "hello,"));
    EXPECT_TRUE(hasValidSourceBeforeTrailingPunctuation(data, "Привет!"));
    EXPECT_TRUE(hasValidSourceBeforeTrailingPunctuation(data, "helllo,"));
    EXPECT_FALSE(hasValidSourceBeforeTrailingPunctuation(data, "hello"));
    EXPECT_FALSE(hasValidSourceBeforeTrailingPunctuation(data, "nj,"));
    EXPECT_FALSE(hasValidSourceBeforeTrailingPunctuation(data, "a!"));
    EXPECT_FALSE(hasValidSourceBeforeTrailingPunctuation(data, "hпривет."));
    EXPECT_TRUE(hasValidSourceBeforeTrailingPunctuation(data, "json."));
    EXPECT_TRUE(hasValidSourceBeforeTrailingPunctuation(data, "txt."));
    EXPECT_TRUE(hasValidSourceBeforeTrailingPunctuation(data, "zzz!", StringSet{"zzz"}));
}

TEST(TokenShape, Emoticons) {
    for (const char* w : {":D", ":-)", ":р", ";)", ";P", "8)", "xD", "XD", ":(", ":3!!", "=]"}) {
        EXPECT_TRUE(isEmoticon(w)) << w;
    }
    for (const char* w : {";d", "x)", "::", ":--)", "...,", "", "a)", "8d"}) {
        EXPECT_FALSE(isEmoticon(w)) << w;
    }
}

TEST(TokenShape, TechnicalTokens) {
    for (const char* w :
         {"@handle", "my_var", "~/docs", "./run", "www.1", "x.rf,", "HTTPS://X", "a--b", "/usr",
          "сайт.рф", "Example.COM", "ya.ru/news", "host.net:80", "%c"}) {
        EXPECT_TRUE(isTechnicalToken(w)) << w;
    }
    // A domain suffix counts only where it ends the name.
    for (const char* w : {"x.rf.", "hello", "e-mail", "rf", "x.rfa", ",h.rfvb", "a.comb"}) {
        EXPECT_FALSE(isTechnicalToken(w)) << w;
    }
}

TEST(TokenShape, CommandOptionsAndDottedAbbreviations) {
    for (const char* w : {"-e", "-R,", "(-uc)", "-rf"}) {
        EXPECT_TRUE(isCommandOption(w)) << w;
    }
    for (const char* w : {"-", "-5", "e-mail", "-то", "--"}) {
        EXPECT_FALSE(isCommandOption(w)) << w;
    }
    for (const char* w : {"e.g.", "(i.e.,", "U.N.", "p.m.", "a.b.c.d", "т.е.", "N."}) {
        EXPECT_TRUE(isDottedAbbreviation(w)) << w;
    }
    for (const char* w : {"p.", "hello.", "k.rf", "n/t/", "ab.c.", "1.2."}) {
        EXPECT_FALSE(isDottedAbbreviation(w)) << w;
    }
}

TEST(TokenShape, CamelCaseIdentifiers) {
    for (const char* w : {"getValue", "iPhone", "eBay"}) {
        EXPECT_TRUE(isCamelCaseIdentifier(w)) << w;
    }
    for (const char* w : {"iOS", "Hello", "aB", "getvalue", "пРивет", "gетValue"}) {
        EXPECT_FALSE(isCamelCaseIdentifier(w)) << w;
    }
}

TEST(TokenShape, SwapsAndNumbers) {
    EXPECT_TRUE(isJCUKENSwap("ече", "txt"));
    EXPECT_TRUE(isJCUKENSwap("ЕЧЕ", "txt"));
    EXPECT_FALSE(isJCUKENSwap("еч!", "tx!"));
    EXPECT_TRUE(isJCUKENSwap("", ""));
    EXPECT_TRUE(isTechTokenFromCyrillic("ече", "txt"));
    EXPECT_FALSE(isTechTokenFromCyrillic("руддщ", "hello"));
    for (const char* t : {"3,5", "12.5", "1-2", "1/2", "2024/01/02", "1\u20132"}) {
        EXPECT_TRUE(isNumericToken(t)) << t;
    }
    for (const char* t : {"\u2013", "--", "1a", ""}) {
        EXPECT_FALSE(isNumericToken(t)) << t;
    }
    EXPECT_FALSE(isNumericToken(std::nullopt));
}

TEST(TokenShape, ImpossibleRussianSpelling) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"ьма", true},   {"аь", true},    {"аы", true},  {"ийй", true},
        {"йй", false},   {"ааа", false},  {"ы", false},  {"ЫМА", true},
        {"мама", false}, {"съел", false}, {"щщи", true},
    };
    for (const auto& [word, impossible] : cases) {
        EXPECT_EQ(isImpossibleRussianSpelling(word), impossible) << word;
    }
}
