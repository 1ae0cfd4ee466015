#include "detection/WordSet.h"

#include "text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace qz::detection {
namespace {

constexpr std::size_t kMaxPacked = 64;

std::size_t hashOf(std::string_view packed) {
    return std::hash<std::string_view>{}(packed);
}

// ASCII stays; А…я (U+0410…U+044F) become 0x80…0xBF, ё 0xC0, Ё 0xC1.
// Returns the packed length, or 0 when the word has other characters.
std::size_t pack(std::string_view word, char* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (n >= kMaxPacked) {
            return 0;
        }
        const auto b = static_cast<unsigned char>(word[i]);
        if (b != 0 && b < 0x80) {
            out[n++] = static_cast<char>(b);
            continue;
        }
        if ((b != 0xD0 && b != 0xD1) || i + 1 >= word.size()) {
            return 0;
        }
        const auto b2 = static_cast<unsigned char>(word[++i]);
        const unsigned cp = ((b & 0x1Fu) << 6) | (b2 & 0x3Fu);
        if ((b2 & 0xC0) != 0x80) {
            return 0;
        }
        if (cp >= 0x410 && cp <= 0x44F) {
            out[n++] = static_cast<char>(0x80 + (cp - 0x410));
        } else if (cp == 0x451) {
            out[n++] = static_cast<char>(0xC0);
        } else if (cp == 0x401) {
            out[n++] = static_cast<char>(0xC1);
        } else {
            return 0;
        }
    }
    return n;
}

} // namespace

WordSet::WordSet(std::initializer_list<std::string_view> words) {
    for (const auto w : words) {
        insert(w);
    }
}

void WordSet::reserve(std::size_t bytes) {
    buffer_.reserve(bytes);
}

namespace {

// A slot holds the word's buffer offset + 1 in its low half and the high half of its
// hash above that, so most probes are settled without touching the words.
constexpr std::uint64_t fingerprintOf(std::size_t hash) {
    return static_cast<std::uint64_t>(hash) & 0xFFFFFFFF00000000ull;
}

} // namespace

// The slot holding the packed word, or the free slot where it would go.
std::size_t WordSet::slotFor(std::string_view packed, std::size_t hash) const {
    const std::size_t mask = slotCount_ - 1;
    const std::uint64_t fingerprint = fingerprintOf(hash);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t entry = slots_[slot];
        if (entry == 0) {
            return slot;
        }
        if ((entry & 0xFFFFFFFF00000000ull) != fingerprint) {
            continue;
        }
        const char* stored = buffer_.data() + (entry & 0xFFFFFFFFull) - 1;
        if (std::memcmp(stored, packed.data(), packed.size()) == 0 && stored[packed.size()] == 0) {
            return slot;
        }
    }
}

std::uint64_t WordSet::slotEntry(std::size_t offset, std::size_t hash) {
    return fingerprintOf(hash) | static_cast<std::uint64_t>(offset + 1);
}

bool WordSet::contains(std::string_view word) const {
    char packed[kMaxPacked];
    const std::size_t n = pack(word, packed);
    if (n == 0) {
        return !others_.empty() && others_.contains(std::string(word));
    }
    const std::string_view key(packed, n);
    return slotCount_ != 0 && slots_[slotFor(key, hashOf(key))] != 0;
}

void WordSet::insert(std::string_view word) {
    char packed[kMaxPacked];
    const std::size_t n = pack(word, packed);
    if (n == 0) {
        others_.emplace(word);
        return;
    }
    // At most 3/4 full keeps probe runs short.
    if ((count_ + 1) * 4 > slotCount_ * 3) {
        rehash(std::max<std::size_t>(64, slotCount_ * 2));
    }
    if (slotCount_ == 0) {
        return; // out of memory
    }
    const std::string_view key(packed, n);
    const std::size_t hash = hashOf(key);
    const std::size_t slot = slotFor(key, hash);
    if (slots_[slot] != 0) {
        return;
    }
    slots_[slot] = slotEntry(buffer_.size(), hash);
    buffer_.append(key);
    buffer_.push_back('\0');
    indexedBytes_ = buffer_.size();
    ++count_;
}

bool WordSet::appendUnindexed(std::string_view word) {
    char packed[kMaxPacked];
    const std::size_t n = pack(word, packed);
    if (n == 0) {
        // Packing accepts only well-formed text, so only the rest needs the full check.
        if (!text::isValidUtf8(word)) {
            return false;
        }
        others_.emplace(word);
        return true;
    }
    buffer_.append(packed, n);
    buffer_.push_back('\0');
    return true;
}

void WordSet::indexPending() {
    const auto pendingWords = static_cast<std::size_t>(std::count(
        buffer_.begin() + static_cast<std::ptrdiff_t>(indexedBytes_), buffer_.end(), '\0'));
    const std::size_t wanted = std::bit_ceil((count_ + pendingWords) * 4 / 3 + 16);
    if (wanted > slotCount_) {
        rehash(wanted);
    } else {
        indexFrom(indexedBytes_);
    }
}

void WordSet::rehash(std::size_t capacity) {
    // Zeroed by the allocator: a large block comes as fresh zero pages, no clearing pass.
    slots_.reset(static_cast<std::uint64_t*>(std::calloc(capacity, sizeof(std::uint64_t))));
    slotCount_ = slots_ ? capacity : 0;
    count_ = 0;
    indexFrom(0);
}

void WordSet::indexFrom(std::size_t start) {
    struct Pending {
        std::size_t offset = 0;
        std::size_t length = 0;
        std::size_t hash = 0;
    };
    // Hashing a few words ahead and prefetching their slots hides most of the
    // memory latency; a small ring keeps the look-ahead without a second copy of the list.
    constexpr std::size_t ahead = 16;
    std::array<Pending, ahead> ring{};
    if (slotCount_ == 0) {
        return; // out of memory
    }
    const std::size_t mask = slotCount_ - 1;
    std::size_t next = start;
    std::size_t queued = 0;
    std::size_t done = 0;
    for (;;) {
        if (next < buffer_.size()) {
            const std::string_view word(buffer_.data() + next);
            const std::size_t hash = hashOf(word);
            __builtin_prefetch(&slots_[hash & mask]);
            ring[queued % ahead] = {next, word.size(), hash};
            ++queued;
            next += word.size() + 1;
            if (queued - done < ahead) {
                continue;
            }
        }
        if (done == queued) {
            break;
        }
        const Pending& p = ring[done % ahead];
        ++done;
        const std::size_t slot =
            slotFor(std::string_view(buffer_.data() + p.offset, p.length), p.hash);
        if (slots_[slot] == 0) {
            slots_[slot] = slotEntry(p.offset, p.hash);
            ++count_;
        }
    }
    indexedBytes_ = buffer_.size();
}

std::size_t WordSet::memoryBytes() const {
    std::size_t others = 0;
    for (const auto& w : others_) {
        others += w.capacity() + 48;
    }
    return buffer_.capacity() + slotCount_ * sizeof(std::uint64_t) + others;
}

} // namespace qz::detection
