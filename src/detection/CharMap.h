#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qz::detection {

// Hash that lets string-keyed containers be probed with a string_view.
struct TransparentStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

// One character (grapheme cluster) to one character.
using CharMap =
    std::unordered_map<std::string, std::string, TransparentStringHash, std::equal_to<>>;
using StringSet = std::unordered_set<std::string, TransparentStringHash, std::equal_to<>>;

// A table the running desktop supplies; shared so a rebuild never pulls it from under a reader.
using LiveTable = std::shared_ptr<const CharMap>;

// Answers whether a lower-cased candidate is a known word of the target language.
using WordPredicate = std::function<bool(std::string_view)>;

inline bool contains(const StringSet& set, std::string_view s) {
    return set.find(s) != set.end();
}

} // namespace qz::detection
