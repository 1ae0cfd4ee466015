#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz::detection {

// A read-mostly set of words kept in one contiguous buffer with an
// open-addressing index: about a third of the memory of a node-based set,
// which matters for a dictionary of a million word forms.
class WordSet {
  public:
    WordSet() = default;
    WordSet(std::initializer_list<std::string_view> words);

    void reserve(std::size_t words, std::size_t bytes);
    void insert(std::string_view word);
    bool contains(std::string_view word) const;
    std::size_t size() const { return offsets_.size(); }
    bool empty() const { return offsets_.empty(); }
    std::size_t memoryBytes() const;

  private:
    std::string_view wordAt(std::uint32_t index) const;
    std::size_t slotFor(std::string_view word) const;
    void rehash(std::size_t capacity);

    std::string buffer_;
    std::vector<std::uint32_t> offsets_; // start of each word; its end is the next start
    std::vector<std::uint32_t> slots_;   // word index + 1, or 0 when free
};

} // namespace qz::detection
