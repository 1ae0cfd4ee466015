#include "BenchCorpus.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qz::bench {
namespace {

std::optional<std::string> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

std::filesystem::path corpusDirectory() {
    if (const char* dir = std::getenv("QZ_BENCH_CORPUS_DIR"); dir && *dir) {
        return dir;
    }
    return QZ_BENCH_CORPUS_DIR;
}

namespace {

std::optional<Corpus> loadPart(const std::string& language, const std::string& source,
                               const std::string& stem) {
    const auto dir = corpusDirectory();
    auto correct = readAll(dir / (stem + ".txt"));
    auto wrong = readAll(dir / (stem + ".wrong.txt"));
    if (!correct || !wrong) {
        return std::nullopt;
    }
    return Corpus{language, source, std::move(*correct), std::move(*wrong)};
}

} // namespace

std::optional<Corpus> loadCorpus(const std::string& language) {
    return loadPart(language, "documentation", language);
}

std::vector<Corpus> loadCorpusParts(const std::string& language) {
    std::vector<Corpus> parts;
    for (auto& part : {loadCorpus(language), loadPart(language, "prose", language + ".prose")}) {
        if (part) {
            parts.push_back(std::move(*part));
        }
    }
    return parts;
}

std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        out.push_back(token);
    }
    return out;
}

} // namespace qz::bench
