#include "detection/Keymap.h"

#include <gtest/gtest.h>

using namespace qz::detection;

namespace {

struct ConvertCase {
    const char* input;
    bool toCyrillic;
    const char* expected;
};

class KeymapConvert : public testing::TestWithParam<ConvertCase> {};

TEST_P(KeymapConvert, StaticTable) {
    const auto& c = GetParam();
    EXPECT_EQ(Keymap::convert(c.input, c.toCyrillic, nullptr), c.expected) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, KeymapConvert,
    testing::Values(ConvertCase{"ghbdtn", true, "привет"}, ConvertCase{"Ghbdtn", true, "Привет"},
                    ConvertCase{"руддщ", false, "hello"}, ConvertCase{"Х", false, "Х"},
                    ConvertCase{"{", true, "{"}, ConvertCase{"3.14", true, "3.14"},
                    ConvertCase{"3,14", false, "3.14"}, ConvertCase{"1,000", false, "1.000"},
                    ConvertCase{"1,234.56", false, "1,234.56"},
                    ConvertCase{"1,234,567", false, "1,234,567"}, ConvertCase{",5", true, "б5"},
                    ConvertCase{"it\u2019s", true, "шеэы"},
                    // A comma after digits but before a letter is the key of б.
                    ConvertCase{"5,a", true, "5бф"},
                    // The grouping scan stops at a non-digit that is no separator.
                    ConvertCase{"1,23x4", false, "1.23x4"},
                    // A separator run ending the text is no further separator.
                    ConvertCase{"1,234.", false, "1.234/"}, ConvertCase{"`~", true, "ё~"},
                    ConvertCase{"ЁЖ", false, "ЁЖ"}));

} // namespace

TEST(Keymap, TablesHoldBasePairsAndLetterCapitals) {
    EXPECT_EQ(Keymap::basePairs().size(), 34u);
    EXPECT_EQ(Keymap::enToRu().size(), 60u);
    EXPECT_EQ(Keymap::ruToEn().size(), 60u);
    EXPECT_EQ(Keymap::enToRu().at("/"), ".");
    EXPECT_EQ(Keymap::ruToEn().at("."), "/");
    EXPECT_EQ(Keymap::ruToEn().at("Я"), "Z");
    EXPECT_FALSE(Keymap::ruToEn().contains("Ж"));
}

TEST(Keymap, SmartConvertKeepsSentencePunctuation) {
    EXPECT_EQ(Keymap::smartConvert("ghbdtn.", true, {}, nullptr), "привет.");
    const WordPredicate acceptsLong = [](std::string_view w) { return w == "приветю"; };
    EXPECT_EQ(Keymap::smartConvert("ghbdtn.", true, acceptsLong, nullptr), "приветю");
    // An opening bracket or quote before the word leaves the word's end to its letters.
    EXPECT_EQ(Keymap::smartConvert("(ghbdtn.", true, acceptsLong, nullptr), "(приветю");
    EXPECT_EQ(Keymap::smartConvert("(ghbdtn.", true, {}, nullptr), "(привет.");
    for (const bool toCyrillic : {true, false}) {
        EXPECT_EQ(Keymap::smartConvert("...", toCyrillic, {}, nullptr), "...");
        EXPECT_EQ(Keymap::smartConvert("", toCyrillic, {}, nullptr), "");
    }
    // Converting to Latin copies the tail.
    EXPECT_EQ(Keymap::smartConvert("руддщ!", false, {}, nullptr), "hello!");
}

TEST(Keymap, SmartConvertWithLiveTableTurnsQuestionMarkIntoComma) {
    CharMap live = Keymap::enToRu();
    live["?"] = ",";
    EXPECT_EQ(Keymap::smartConvert("ghbdtn?", true, {}, &live), "привет,");
    // A live table lacking a character leaves it unchanged (no straightening).
    EXPECT_EQ(Keymap::convert("it\u2019s", true, &live), "ше\u2019ы");
}

TEST(Keymap, SmartConvertEndsTheWordWithTheLongestKnownHead) {
    // Tables of the installed layouts: Shift+/ is "?" on one and "," on the other.
    CharMap toRu = Keymap::enToRu();
    toRu["?"] = ",";
    CharMap toEn = Keymap::ruToEn();
    toEn[","] = "?";
    const WordPredicate known = [](std::string_view w) {
        return w == "люблю" || w == "нож" || w == "знаю" || w == "hello";
    };
    struct Case {
        const char* word;
        bool toCyrillic;
        const char* expected;
    };
    const Case cases[] = {
        {"k.,k.!", true, "люблю!"},
        {"yj;?", true, "нож,"},
        {"pyf.?", true, "знаю,"},
        {"ghbdtn.", true, "привет."},
        {"ghbdtn?!", true, "привет,!"},
        {"руддщ,", false, "hello?"},
        {"руддщ.", false, "hello."},
        {"руддщ!", false, "hello!"},
        // In a path the "." key is "/" at the end too.
        {".уес.скщтювфшдн.", false, "/etc/cron.daily/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Keymap::smartConvert(c.word, c.toCyrillic, known, c.toCyrillic ? &toRu : &toEn),
                  c.expected)
            << c.word;
    }
}

TEST(Keymap, LiveTableProviderIsUsedByTheShortForms) {
    auto table = std::make_shared<CharMap>(CharMap{{"q", "Q"}});
    Keymap::setLiveTableProvider(
        [table](bool toCyrillic) { return toCyrillic ? LiveTable(table) : LiveTable(); });
    EXPECT_EQ(Keymap::convert("qw", true), "Qw");
    EXPECT_EQ(Keymap::convert("йц", false), "qw");
    Keymap::setLiveTableProvider({});
    EXPECT_EQ(Keymap::convert("qw", true), "йц");
}

TEST(Keymap, CoreAndStraighten) {
    EXPECT_EQ(Keymap::core("hello!!"), "hello");
    EXPECT_EQ(Keymap::core("?!\u2026"), "");
    EXPECT_EQ(Keymap::core("a.b"), "a.b");
    EXPECT_EQ(Keymap::straighten("\u00B4"), "'");
    EXPECT_EQ(Keymap::straighten("\u201F"), "\"");
    EXPECT_EQ(Keymap::straighten("x"), "x");
}

TEST(Keymap, UnambiguousSymbolDirection) {
    const auto& en = Keymap::enToRu();
    const auto& ru = Keymap::ruToEn();
    EXPECT_EQ(Keymap::unambiguousSymbolDirection("[]", en, ru), std::optional<bool>(true));
    // "." is a key of both tables; "/" only of the Latin one.
    EXPECT_EQ(Keymap::unambiguousSymbolDirection("./", en, ru), std::optional<bool>(true));
    EXPECT_EQ(Keymap::unambiguousSymbolDirection("a[", en, ru), std::nullopt);
    EXPECT_EQ(Keymap::unambiguousSymbolDirection("12 3", en, ru), std::nullopt);
    EXPECT_EQ(Keymap::unambiguousSymbolDirection("!?", en, ru), std::nullopt);
    CharMap liveRu = ru;
    liveRu["№"] = "#";
    EXPECT_EQ(Keymap::unambiguousSymbolDirection("№", en, liveRu), std::optional<bool>(false));
    EXPECT_EQ(Keymap::unambiguousSymbolDirection("№[", en, liveRu), std::nullopt);
}
