#include "cli/TextFixer.h"

#include "detection/Keymap.h"
#include "detection/LayoutData.h"

#include <gtest/gtest.h>

using namespace qz;

namespace {

const detection::LayoutData& fixtureData() {
    static const detection::LayoutData data({}, {},
                                            detection::WordSet{"привет", "мир", "ты", "как"},
                                            detection::WordSet{"hello", "world", "pass"});
    return data;
}

std::string fix(std::string_view input, detection::StringSet exceptions = {}) {
    cli::TextFixer fixer(fixtureData(), std::move(exceptions));
    return fixer.fix(input);
}

} // namespace

TEST(TextFixer, ConvertsWrongLayoutWordsAndKeepsWhitespace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ghbdtn vbh", "привет мир"},
        {"руддщ цщкдв\n", "hello world\n"},
        {"  ghbdtn\t\r\nруддщ  ", "  привет\t\r\nhello  "},
        {"ghbdtn! hello", "привет! hello"},
        // Each piece of a compound typed on the other layout of its script.
        {"руддщ-vbh ns", "hello-мир ты"},
        {"hello world", "hello world"},
        {"привет мир", "привет мир"},
        {"", ""},
        {"\n\n", "\n\n"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(fix(input), expected) << input;
    }
}

TEST(TextFixer, ContextIsTheWordsAsTheyStandAfterTheirOwnHandling) {
    // "ns" reads "ты"; it converts after a Russian word, also one that was
    // itself converted, and stays after an English one.
    EXPECT_EQ(fix("ghbdtn ns"), "привет ты");
    EXPECT_EQ(fix("hello ns"), "hello ns");
    // Runs of whitespace do not reset the context.
    EXPECT_EQ(fix("ghbdtn \n\n ns"), "привет \n\n ты");
}

TEST(TextFixer, FirstWordsOfSentencesAndLinesAreJudgedOnTheirOwn) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"hello. Ghbdtn", "hello. Привет"},
        {"Ghbdtn! Rfr ns", "Привет! Как ты"},
        {"hello\nGhbdtn", "hello\nПривет"},
        {"hello\r\nGhbdtn", "hello\r\nПривет"},
        // Inside a sentence a capitalised word may be a name.
        {"hello Ghbdtn", "hello Ghbdtn"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(fix(input), expected) << input;
    }
}

TEST(TextFixer, TypographicQuotesAroundAWordStayAsTheyStand) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\u2018ghbdtn\u2019 vbh", "\u2018привет\u2019 мир"},
        {"\u201Cghbdtn\u201D", "\u201Cпривет\u201D"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(fix(input), expected) << input;
    }
}

TEST(TextFixer, CountsWordsAndConversions) {
    cli::TextFixer fixer(fixtureData(), {});
    fixer.fix("ghbdtn руддщ hello  vbh\n");
    EXPECT_EQ(fixer.stats().words, 4u);
    EXPECT_EQ(fixer.stats().toCyrillic, 2u);
    EXPECT_EQ(fixer.stats().toLatin, 1u);
}

TEST(TextFixer, PersonalExceptionsAreKept) {
    const auto exceptions = cli::parseExceptionList("Ghbdtn\r\n\n  VBH \n");
    EXPECT_EQ(exceptions.size(), 2u);
    EXPECT_TRUE(exceptions.contains("ghbdtn"));
    EXPECT_TRUE(exceptions.contains("vbh"));
    EXPECT_EQ(fix("ghbdtn vbh руддщ", exceptions), "ghbdtn vbh hello");
}

// The words converted before a short one are its context, and the keys of
// quotes around a line typed on the Cyrillic layout turn with it.
TEST(TextFixer, ShortWordsAndQuotesFollowTheWordsConvertedBefore) {
    static const detection::LayoutData data({}, {}, detection::WordSet{"шею", "мир"},
                                            detection::WordSet{"hello", "world", "it", "i", "saw"});
    auto toEn = std::make_shared<detection::CharMap>(detection::Keymap::ruToEn());
    (*toEn)["Э"] = "\"";
    detection::Keymap::setLiveTableProvider(
        [toEn](bool toCyrillic) { return toCyrillic ? nullptr : detection::LiveTable(toEn); });
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"руддщ цщкдв шею", "hello world it."},
        {"шею", "шею"},
        {"ЭШ ыфц шею", "\"I saw it."},
        {"ЭРуддщ цщкдвюЭ", "\"Hello world.\""},
        {"мир шею", "мир шею"},
    };
    for (const auto& [input, expected] : cases) {
        cli::TextFixer fixer(data, {});
        EXPECT_EQ(fixer.fix(input), expected) << input;
    }
    detection::Keymap::setLiveTableProvider({});
}
