#pragma once

// Mixed Russian and English text for the end-to-end benches, and what the
// scoring needs to read it back from a window.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace qz::bench {

// One word as the user means it, the keys that type it, and what those keys
// give on the other layout.
struct Word {
    std::string meant;
    std::string keys;
    std::string twin;
    bool russian = false;

    // What the keys give on the us and on the ru layout.
    const std::string& onUs() const { return keys; }
    const std::string& onRu() const { return russian ? meant : twin; }
};

// Chunks of 1-3 words taken in turn from Russian and English lines, the words
// of each chunk in the line's own script; about wordCount words in all.
std::vector<std::vector<Word>> mixedText(std::size_t wordCount);

// Words split at spaces and line breaks; the pieces between two separators
// in a row are empty.
std::vector<std::string> splitWords(const std::string& text);

// The key (lower-case US character) behind each character, so lost and
// duplicated keys are counted whichever layout typed them.
std::multiset<std::string> keysOf(const std::string& text);

// How many keys of `want` are missing from `got`.
std::size_t keysMissing(const std::multiset<std::string>& want,
                        const std::multiset<std::string>& got);

// UTF-8 characters.
std::vector<std::string> characters(const std::string& text);

double percentile(std::vector<double> v, double q);

} // namespace qz::bench
