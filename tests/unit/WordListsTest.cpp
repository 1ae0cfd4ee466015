/*
 * Pins the sizes of the built-in word lists, checks that lookup in them is exact, and checks that
 * LayoutData merges some of them with the dictionaries it is given.
 */
#include "detection/WordLists.h"

#include "detection/LayoutData.h"

#include <gtest/gtest.h>

using namespace qz::detection;

TEST(WordLists, SizesMatchTheirLists) {
    // Holds pointers to the sets, so nothing is copied. Adding or removing a word in a list means
    // changing its number here too.
    const std::vector<std::pair<const StringSet*, std::size_t>> sizes = {
        {&ExtraWords::ru(), 94},
        {&ExtraWords::ruDev(), 144},
        {&ExtraWords::ruAbbr(), 50},
        {&ExtraWords::ruShort(), 60},
        {&ExtraWords::ruCommonForms(), 1},
        {&ExtraWords::ruLoanNames(), 47},
        {&ExtraWords::en(), 51},
        {&ExtraWords::forceRuAmb(), 22},
        {&ExtraWords::forceEnAmb(), 58},
        {&ExtraWords::techLatinTokens(), 52},
        {&ExtraWords::techFromCyrillic(), 20},
        {&ExtraWords::defaultKeep(), 19},
        {&ExtraWords::hyphenTerms(), 24},
        {&ExtraWords::ruHyphenTerms(), 2},
        {&ExtraWords::ruLabelClassifiers(), 21},
        {&ExtraWords::labelClassifiers(), 65},
        {&ExtraWords::enKeepShort(), 66},
        {&LayoutDetector::forceSwap(), 75},
        {&LayoutDetector::commonEnTwoLetter(), 30},
        {&LayoutDetector::ruSingleLetter(), 8},
        {&LayoutDetector::ruVowels(), 10},
    };
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The number in the message counts from zero in the order above: set #0 is ru(), set #17
        // is forceSwap().
        EXPECT_EQ(sizes[i].first->size(), sizes[i].second) << "set #" << i;
    }
}

TEST(WordLists, MembershipIsExact) {
    // ghb is what the keys of при give on a Latin layout. The set holds that typed form in lower
    // case, so neither the Russian word nor the upper-case form is found.
    EXPECT_TRUE(contains(ExtraWords::forceRuAmb(), "ghb"));
    EXPECT_FALSE(contains(ExtraWords::forceRuAmb(), "при"));
    EXPECT_FALSE(contains(ExtraWords::forceRuAmb(), "GHB"));
    for (const char* w : {"ёмое", "емое", "чё", "че"}) {
        EXPECT_TRUE(contains(ExtraWords::ruShort(), w)) << w;
    }
}

TEST(WordLists, BuiltInListsAreMergedIntoTheDictionaries) {
    // Each dictionary is given a single word, so the other words found below can only come from
    // the built-in lists.
    const LayoutData data({}, {}, WordSet{"привет"}, WordSet{"hello"});
    EXPECT_TRUE(data.wordsRu().contains("прокси-сервер"));
    EXPECT_TRUE(data.wordsRu().contains("сообщаем"));
    EXPECT_TRUE(data.wordsRu().contains("фигмой"));
    EXPECT_TRUE(data.wordsRu().contains("привет"));
    EXPECT_TRUE(data.wordsEn().contains("rizz"));
    EXPECT_FALSE(data.wordsEn().contains("http")); // forced terms are not words
}
