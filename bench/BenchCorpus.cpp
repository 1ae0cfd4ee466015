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

std::optional<Corpus> loadCorpus(const std::string& language) {
    const auto dir = corpusDirectory();
    auto correct = readAll(dir / (language + ".txt"));
    auto wrong = readAll(dir / (language + ".wrong.txt"));
    if (!correct || !wrong) {
        return std::nullopt;
    }
    return Corpus{language, std::move(*correct), std::move(*wrong)};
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
