#pragma once

// The development corpus of the benchmarks: correctly typed running text and
// the same text typed on the wrong layout, one paragraph per line.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qz::bench {

struct Corpus {
    std::string language; // "ru" or "en"
    std::string source;   // "documentation" or "prose"
    std::string correct;
    std::string wrong;
};

// bench/corpus next to the sources (QZ_BENCH_CORPUS_DIR overrides).
std::filesystem::path corpusDirectory();
// The documentation part: LANG.txt and LANG.wrong.txt.
std::optional<Corpus> loadCorpus(const std::string& language);
// Every part present: documentation, then everyday prose (LANG.prose.txt, LANG.prose.wrong.txt).
std::vector<Corpus> loadCorpusParts(const std::string& language);

// Whitespace-separated tokens.
std::vector<std::string> tokens(const std::string& text);

} // namespace qz::bench
