#include "detection/WordSet.h"

#include <bit>
#include <functional>

namespace qz::detection {

WordSet::WordSet(std::initializer_list<std::string_view> words) {
    for (const auto w : words) {
        insert(w);
    }
}

void WordSet::reserve(std::size_t words, std::size_t bytes) {
    buffer_.reserve(bytes);
    offsets_.reserve(words);
    const std::size_t wanted = std::bit_ceil(words + words / 2 + 16);
    if (wanted > slots_.size()) {
        rehash(wanted);
    }
}

std::string_view WordSet::wordAt(std::uint32_t index) const {
    const std::size_t begin = offsets_[index];
    const std::size_t end = index + 1 < offsets_.size() ? offsets_[index + 1] : buffer_.size();
    return std::string_view(buffer_).substr(begin, end - begin);
}

// The slot holding the word, or the free slot where it would go.
std::size_t WordSet::slotFor(std::string_view word) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(word)&mask;
    while (slots_[slot] != 0 && wordAt(slots_[slot] - 1) != word) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

bool WordSet::contains(std::string_view word) const {
    if (slots_.empty()) {
        return false;
    }
    return slots_[slotFor(word)] != 0;
}

void WordSet::insert(std::string_view word) {
    // Keep the table at most 2/3 full so probe runs stay short.
    if ((offsets_.size() + 1) * 3 > slots_.size() * 2) {
        rehash(std::max<std::size_t>(64, slots_.size() * 2));
    }
    const std::size_t slot = slotFor(word);
    if (slots_[slot] != 0) {
        return;
    }
    offsets_.push_back(static_cast<std::uint32_t>(buffer_.size()));
    buffer_.append(word);
    slots_[slot] = static_cast<std::uint32_t>(offsets_.size());
}

void WordSet::rehash(std::size_t capacity) {
    slots_.assign(capacity, 0);
    for (std::uint32_t i = 0; i < offsets_.size(); ++i) {
        slots_[slotFor(wordAt(i))] = i + 1;
    }
}

std::size_t WordSet::memoryBytes() const {
    return buffer_.capacity() + offsets_.capacity() * sizeof(std::uint32_t) +
           slots_.capacity() * sizeof(std::uint32_t);
}

} // namespace qz::detection
