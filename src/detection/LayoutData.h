#pragma once

// The language statistics the swap decision weighs: trigram scores and known
// words for Russian and English, read once from four JSON files.

#include "detection/CharMap.h"
#include "detection/WordSet.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz::detection {

using TrigramTable =
    std::unordered_map<std::string, double, TransparentStringHash, std::equal_to<>>;

class LayoutData {
  public:
    static constexpr double missingTrigramScore = -20.0;

    // Loads from the given directories, the first holding a file wins per file.
    explicit LayoutData(const std::vector<std::filesystem::path>& searchDirectories);

    // Built from explicit tables (tests, tools); the built-in word lists are merged in.
    LayoutData(TrigramTable trigramsRu, TrigramTable trigramsEn, WordSet wordsRu, WordSet wordsEn);

    // The process-wide instance over the default search directories, created on first use.
    static const LayoutData& shared();

    // QZ_RERADUVU_DATA_DIR (when set and non-empty), the installed data directory
    // next to the executable, then resources/ under the working directory (the source tree's data,
    // run from its root).
    static std::vector<std::filesystem::path> defaultSearchDirectories();

    // Where the data file with this base name is read from, if anywhere.
    static std::optional<std::filesystem::path>
    dataURL(std::string_view baseName, const std::vector<std::filesystem::path>& searchDirectories);

    const TrigramTable& trigramsRu() const { return trigramsRu_; }
    const TrigramTable& trigramsEn() const { return trigramsEn_; }
    const WordSet& wordsRu() const { return wordsRu_; }
    const WordSet& wordsEn() const { return wordsEn_; }
    bool isLoaded() const { return isLoaded_; }

    // Average trigram score of the word; minus infinity for an empty word.
    double plausibility(std::string_view word, bool cyrillic) const;

    // Why a file did not load or loaded flawed (missing, unreadable, malformed, truncated,
    // empty, entries that never match), one line per problem; for command-line tools.
    const std::vector<std::string>& loadProblems() const { return loadProblems_; }

  private:
    void mergeBuiltInWords();

    TrigramTable trigramsRu_;
    TrigramTable trigramsEn_;
    WordSet wordsRu_;
    WordSet wordsEn_;
    bool isLoaded_ = false;
    std::vector<std::string> loadProblems_;
};

} // namespace qz::detection
