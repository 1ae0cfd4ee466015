#pragma once

// The soak bench's script: lines of mixed text, each with at most one thing a
// user does besides typing, and the result each word must read afterwards.

#include "MixedText.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qz::bench {

enum class Disturbance {
    none,
    escUndo,       // Esc right after a conversion seen on the first word of a chunk
    layoutHotkey,  // the user's own layout hotkey after the second key of word `at`
    heldLetter,    // the second key of word `at` held until it repeats
    heldBackspace, // words before `at` typed, then Backspace held until the line is empty
    click,         // a click into the text after word `at`
};

struct SoakLine {
    std::vector<Word> words;
    std::vector<bool> chunkStart; // the word starts a run of one language
    Disturbance disturbance = Disturbance::none;
    std::size_t at = 0;
    bool switchWindow = false; // the line goes to the other window (a click on it)
};

// Lines of about two dozen words; every second line moves to the other window;
// the disturbances take turns line by line.
std::vector<SoakLine> planSoak(const std::vector<std::vector<Word>>& chunks);

// What one word must read once the line is done.
struct Expected {
    enum class Kind {
        either,   // as meant or as typed (left on the wrong layout)
        undone,   // what stood before the conversion that Esc took back
        mixed,    // keys before `split` on layout `group`, the rest on the other one
        repeated, // the key at `split` repeated one or more times, nothing converted
    } kind = Kind::either;
    std::size_t split = 0;
    int group = 0;      // 0 us, 1 ru
    std::string undone; // for Kind::undone
};

bool accepts(const Word& word, const Expected& expected, const std::string& got);

// Words of `line` matched in order by `got` (longest common subsequence);
// matched[i] is the index in `got` of word i's match, or -1.
std::size_t matchWords(const std::vector<Word>& line, const std::vector<Expected>& expected,
                       const std::vector<std::string>& got, std::vector<int>& matched);

} // namespace qz::bench
