#pragma once

// The built-in US QWERTY <-> Russian JCUKEN correspondence and the operations
// that re-read text as if the same keys had been pressed in the other layout.

#include "detection/CharMap.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::detection::Keymap {

// The 34 unshifted (Latin, Cyrillic) key pairs, in key order.
const std::vector<std::pair<std::string, std::string>>& basePairs();

const CharMap& enToRu();
const CharMap& ruToEn();

bool isTrailingPunctuation(std::string_view character);

// The hook through which tables of the installed layouts replace the static ones.
using LiveTableProvider = std::function<LiveTable(bool toCyrillic)>;
void setLiveTableProvider(LiveTableProvider provider);
LiveTable liveTable(bool toCyrillic);

std::string convert(std::string_view text, bool toCyrillic);
std::string convert(std::string_view text, bool toCyrillic, const CharMap* table);

// Conversion that keeps sentence punctuation at the end of a word.
std::string smartConvert(std::string_view word, bool toCyrillic,
                         const WordPredicate& isValidTarget = {});
std::string smartConvert(std::string_view word, bool toCyrillic, const WordPredicate& isValidTarget,
                         const CharMap* table);

// Typographic apostrophes and quotes to their ASCII forms.
std::string_view straighten(std::string_view character);

// The text without its trailing run of sentence punctuation.
std::string_view core(std::string_view text);

// Which layout a letter-free run of symbols was typed in: true for Latin
// (convert to Cyrillic), false for Cyrillic, nothing when undecidable.
std::optional<bool> unambiguousSymbolDirection(std::string_view text, const CharMap& enToRu,
                                               const CharMap& ruToEn);

} // namespace qz::detection::Keymap
