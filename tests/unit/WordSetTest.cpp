/*
 * Exercises WordSet both ways it is filled, word by word and in bulk: a bulk load appends words
 * first and indexes them afterwards, and single inserts may follow.
 */
#include "detection/WordSet.h"

#include <gtest/gtest.h>
#include <string>

using qz::detection::WordSet;

TEST(WordSet, HoldsWordsOfEveryScriptExactly) {
    WordSet set{"привет", "hello", "ёлка", "Ёж", "don't", "straße", "日本", ""};
    for (const char* w : {"привет", "hello", "ёлка", "Ёж", "don't", "straße", "日本", ""}) {
        EXPECT_TRUE(set.contains(w)) << w;
    }
    // Near misses: a letter missing or added, е for ё, another case, ss for ß, and the first
    // character of 日本.
    for (const char* w : {"приве", "приветт", "елка", "ёж", "hell", "strasse", "日"}) {
        EXPECT_FALSE(set.contains(w)) << w;
    }
    EXPECT_EQ(set.size(), 8u);
}

TEST(WordSet, BulkLoadingDeduplicatesAndMixesWithInsert) {
    WordSet set;
    // The second round appends the same 5000 words again. They are accepted at this point and
    // collapse only in the index.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 5000; ++i) {
            EXPECT_TRUE(set.appendUnindexed("слово" + std::to_string(i)));
        }
    }
    EXPECT_FALSE(set.appendUnindexed("bad\xFF"));
    set.indexPending();
    EXPECT_EQ(set.size(), 5000u);
    set.insert("слово1"); // present already
    set.insert("новое");  // grows the index past its bulk size eventually
    for (int i = 0; i < 5000; ++i) {
        set.insert("extra" + std::to_string(i));
    }
    // 5000 bulk words, новое and 5000 extra words; слово1 was there already and adds nothing.
    EXPECT_EQ(set.size(), 10001u);
    EXPECT_TRUE(set.contains("слово4999"));
    EXPECT_TRUE(set.contains("новое"));
    EXPECT_TRUE(set.contains("extra0"));
    EXPECT_FALSE(set.contains("слово5000"));
}

TEST(WordSet, EmptySetAnswersNo) {
    WordSet set;
    EXPECT_FALSE(set.contains("a"));
    EXPECT_TRUE(set.empty());
}
