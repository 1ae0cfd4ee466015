#pragma once

// Shape tests on a finished word (web address, emoticon, identifier, number,
// hyphenated compound, elongated word) and the small transformations that go
// with them. Pure functions of their arguments and the fixed tables.

#include "detection/CharMap.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::detection {

class LayoutData;

// What the previous word says about the language being typed.
enum class ContextHint { none, cyrillic, latin };

ContextHint contextHintOf(std::optional<std::string_view> prev);

namespace HyphenTokenShape {
// The hyphenated core of a word ("(wi-fi)" -> "wi-fi"), in the case it was typed.
std::optional<std::string>
linguisticCore(std::string_view word, const std::function<bool(std::string_view)>& isLayoutLetter);
} // namespace HyphenTokenShape

namespace LayoutDetector {

// A letter, or a symbol whose key types a letter in the other layout.
bool isLayoutLetter(std::string_view character);

// The word without leading and trailing characters that are neither layout letters nor numbers.
std::string_view letterCore(std::string_view word);

// Runs of three or more equal characters cut to two and to one; nothing when there are none.
std::optional<std::vector<std::string>> deElongated(std::string_view word);

bool hasValidSourceBeforeTrailingPunctuation(const LayoutData& data, std::string_view word,
                                             const StringSet& forced = {});

bool isEmoticon(std::string_view word);
bool isTechnicalToken(std::string_view word);
// An address, path, identifier or option marker ("://", "@", "_", "--", leading "/").
bool hasTechnicalShape(std::string_view word);
// A web domain suffix (".com", ".ru") that ends a name, before any path or port.
bool hasDomainSuffix(std::string_view word);
// A command-line option such as "-e" or "(-R)".
bool isCommandOption(std::string_view word);
// Letters separated by dots, an abbreviation such as "e.g." or "т.е.".
bool isDottedAbbreviation(std::string_view word);
bool isCamelCaseIdentifier(std::string_view word);
bool isJCUKENSwap(std::string_view source, std::string_view target);
bool isTechTokenFromCyrillic(std::string_view source, std::string_view target);
bool isNumericToken(std::optional<std::string_view> text);
bool isImpossibleRussianSpelling(std::string_view word);

} // namespace LayoutDetector

} // namespace qz::detection
