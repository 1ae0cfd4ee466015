#include "engine/KeystrokeBuffer.h"

#include <gtest/gtest.h>

using qz::engine::KeystrokeBuffer;

namespace {

void type(KeystrokeBuffer& b, const std::string& text) {
    // Letters go in one by one; space, tab and line feed end words.
    std::string letter;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        letter = text.substr(i, n);
        i += n;
        if (letter == " " || letter == "\t" || letter == "\n") {
            b.boundary(letter);
        } else {
            b.append(letter);
        }
    }
}

} // namespace

TEST(KeystrokeBuffer, ShiftsWordHistoryAtBoundaries) {
    KeystrokeBuffer b;
    type(b, "a b c ");
    EXPECT_EQ(b.lastWord(), "c");
    EXPECT_EQ(b.lastTail(), " ");
    EXPECT_EQ(b.prevWord(), std::optional<std::string>("b"));
    EXPECT_EQ(b.earlierWord(), std::optional<std::string>("a"));
    EXPECT_EQ(b.currentWord(), "");

    KeystrokeBuffer runs;
    type(runs, "word \t\n");
    EXPECT_EQ(runs.lastWord(), "word");
    EXPECT_EQ(runs.lastTail(), " \t\n");

    KeystrokeBuffer empty;
    empty.boundary(" ");
    EXPECT_EQ(empty.lastTail(), "");
    EXPECT_EQ(empty.lastWord(), "");
}

TEST(KeystrokeBuffer, BackspaceWalksBackIntoTheLastWord) {
    KeystrokeBuffer b;
    type(b, "one hello ");
    b.backspace();
    EXPECT_EQ(b.lastTail(), "");
    EXPECT_EQ(b.lastWord(), "hello");
    b.backspace();
    EXPECT_EQ(b.currentWord(), "hell");
    EXPECT_EQ(b.lastWord(), "");
    EXPECT_EQ(b.prevWord(), std::optional<std::string>("one"));

    KeystrokeBuffer single;
    type(single, "x a ");
    single.backspace();
    single.backspace();
    EXPECT_EQ(single.currentWord(), "");
    EXPECT_EQ(single.prevWord(), std::nullopt);
    EXPECT_EQ(single.earlierWord(), std::nullopt);
}

TEST(KeystrokeBuffer, ErasingTheCurrentWordForgetsTheContext) {
    KeystrokeBuffer b;
    type(b, "one two ab");
    b.backspace();
    b.backspace();
    EXPECT_EQ(b.currentWord(), "");
    EXPECT_EQ(b.lastWord(), "");
    EXPECT_EQ(b.lastTail(), "");
    EXPECT_EQ(b.prevWord(), std::nullopt);
}

TEST(KeystrokeBuffer, BackspaceOnEmptyBufferClearsTheCaretJump) {
    KeystrokeBuffer b;
    b.markCaretJump();
    b.backspace();
    EXPECT_FALSE(b.hadCaretJump());
    EXPECT_EQ(b.currentWord(), "");
}

TEST(KeystrokeBuffer, CombiningMarkIsOneCharacter) {
    KeystrokeBuffer b;
    b.append("ча");
    b.append("и\u0306"); // й as и + combining breve
    b.backspace();
    EXPECT_EQ(b.currentWord(), "ча");
}

TEST(KeystrokeBuffer, WordForManualConversion) {
    KeystrokeBuffer b;
    EXPECT_FALSE(b.wordForManualConversion());
    type(b, "test  ");
    auto target = b.wordForManualConversion();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->word, "test");
    EXPECT_EQ(target->deleteCount, 6u);
    EXPECT_EQ(target->tail, "  ");
    type(b, "tes");
    target = b.wordForManualConversion();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->word, "tes");
    EXPECT_EQ(target->deleteCount, 3u);
    EXPECT_EQ(target->tail, "");
}

TEST(KeystrokeBuffer, CaretJumpFlagIsConsumedOnce) {
    KeystrokeBuffer b;
    type(b, "abc");
    b.markCaretJump();
    EXPECT_EQ(b.currentWord(), "");
    EXPECT_TRUE(b.consumeCaretJumpFlag());
    EXPECT_FALSE(b.consumeCaretJumpFlag());
    type(b, "a ");
    EXPECT_FALSE(b.hadCaretJump()); // boundaries leave the flag alone
}

TEST(KeystrokeBuffer, KnowsWhetherTheLastWordStartedALine) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a b ", false},      {"a\nb ", true},    {"a \n b ", true},
        {"a\n\nb c ", false}, {"a\nb\nc ", true}, {"a\tb ", false},
    };
    for (const auto& [typed, expected] : cases) {
        KeystrokeBuffer b;
        type(b, typed);
        EXPECT_EQ(b.lastWordAtLineStart(), expected) << typed;
    }
    // Erasing the line break takes the line start back.
    KeystrokeBuffer b;
    type(b, "a\n");
    EXPECT_TRUE(b.atLineStart());
    b.backspace();
    EXPECT_FALSE(b.atLineStart());
    type(b, "b ");
    EXPECT_FALSE(b.lastWordAtLineStart());
}
