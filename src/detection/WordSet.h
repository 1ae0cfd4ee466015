#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qz::detection {

// A read-mostly set of words for dictionaries of a million word forms. Words
// of Latin and Russian letters are stored one byte per letter, zero-terminated,
// in one buffer under an open-addressing index of offsets: about a fifth of
// the memory of a node-based set of strings. Other words go to a small side set.
class WordSet {
  public:
    WordSet() = default;
    WordSet(std::initializer_list<std::string_view> words);

    void reserve(std::size_t bytes);
    void insert(std::string_view word);
    // Bulk loading: words are appended unindexed, then indexed in one pass, which is
    // several times faster for a large list. contains() needs indexPending() first.
    // False when the word is not well-formed UTF-8.
    bool appendUnindexed(std::string_view word);
    void indexPending();
    bool contains(std::string_view word) const;
    std::size_t size() const { return count_ + others_.size(); }
    bool empty() const { return size() == 0; }
    std::size_t memoryBytes() const;

  private:
    std::size_t slotFor(std::string_view packed, std::size_t hash) const;
    static std::uint64_t slotEntry(std::size_t offset, std::size_t hash);
    void rehash(std::size_t capacity);
    void indexFrom(std::size_t bufferOffset);

    std::string buffer_; // packed words, each followed by a zero byte
    struct FreeSlots {
        void operator()(std::uint64_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint64_t[], FreeSlots> slots_; // fingerprint | offset + 1; 0 when free
    std::size_t slotCount_ = 0;
    std::size_t count_ = 0;
    std::size_t indexedBytes_ = 0; // the buffer beyond this awaits indexPending()
    std::unordered_set<std::string> others_;
};

} // namespace qz::detection
