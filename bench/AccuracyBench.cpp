// Detection accuracy on the development corpus: how often correctly typed
// words are converted (false conversions), and how many wrong-layout words
// come back as they were meant, per language.

#include "BenchCorpus.h"
#include "cli/TextFixer.h"
#ifdef QZ_FIX_WITH_XKB
#include "cli/LayoutTables.h"
#endif
#include "detection/LayoutData.h"
#include "text/UnicodeText.h"

#include <cstdio>
#include <iostream>

namespace {

bool hasLetter(const std::string& token) {
    for (const auto c : qz::text::graphemes(token)) {
        if (qz::text::isLetter(c)) {
            return true;
        }
    }
    return false;
}

// Kinds of expected tokens, reported apart: a plain lower-case word of the
// language (letters, perhaps a trailing sentence mark), a capitalised one, the rest.
enum Kind { plainLower, capitalised, other, kindCount };
constexpr const char* kindNames[kindCount] = {"plain lower-case words", "capitalised words",
                                              "other tokens"};

Kind kindOf(const std::string& token, bool cyrillic) {
    std::string core = token;
    while (!core.empty() && std::string(".,!?:;").find(core.back()) != std::string::npos) {
        core.pop_back();
    }
    const auto chars = qz::text::graphemes(core);
    if (chars.empty()) {
        return other;
    }
    for (const auto c : chars) {
        const bool rightScript = cyrillic ? qz::text::hasCyrillic(c) : qz::text::hasLatinLetter(c);
        if (!rightScript && c != "'" && c != "-") {
            return other;
        }
    }
    return qz::text::isUppercase(chars.front()) ? capitalised : plainLower;
}

struct Tally {
    std::size_t words = 0;
    std::size_t misses = 0;
    std::size_t kindWords[kindCount] = {};
    std::size_t kindMisses[kindCount] = {};
    std::vector<std::string> examples;
};

// Compares the fixer's output with the expected text, token by token.
Tally compare(const std::string& input, const std::string& output, const std::string& expected,
              bool cyrillic, std::size_t maxExamples) {
    const auto in = qz::bench::tokens(input);
    const auto out = qz::bench::tokens(output);
    const auto want = qz::bench::tokens(expected);
    Tally t;
    if (in.size() != out.size() || out.size() != want.size()) {
        std::cerr << "token counts differ: " << in.size() << " " << out.size() << " " << want.size()
                  << "\n";
        return t;
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (!hasLetter(want[i])) {
            continue;
        }
        ++t.words;
        const Kind kind = kindOf(want[i], cyrillic);
        ++t.kindWords[kind];
        if (out[i] != want[i]) {
            ++t.misses;
            ++t.kindMisses[kind];
            if (t.examples.size() < maxExamples) {
                t.examples.push_back(in[i] + " -> " + out[i] + " (want " + want[i] + ")");
            }
        }
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t maxExamples = argc > 1 ? std::stoul(argv[1]) : 0;
#ifdef QZ_FIX_WITH_XKB
    // The keys read through the tables of the us and ru layouts, as the program does.
    const qz::cli::LayoutTables tables("us,ru");
    std::printf("layout tables: %s\n", tables.ok() ? "us,ru (xkbcommon)" : "built-in");
#endif
    const auto& data = qz::detection::LayoutData::shared();
    if (!data.isLoaded()) {
        std::cerr << "language data not loaded\n";
        return 1;
    }
    int status = 0;
    for (const std::string language : {"ru", "en"}) {
        const auto corpus = qz::bench::loadCorpus(language);
        if (!corpus) {
            std::cerr << "corpus " << language << " missing in " << qz::bench::corpusDirectory()
                      << "\n";
            status = 1;
            continue;
        }
        qz::cli::TextFixer correctFixer(data, {});
        const auto keptOutput = correctFixer.fix(corpus->correct);
        const Tally falseConversions =
            compare(corpus->correct, keptOutput, corpus->correct, language == "ru", maxExamples);
        qz::cli::TextFixer wrongFixer(data, {});
        const auto restoredOutput = wrongFixer.fix(corpus->wrong);
        const Tally unrestored =
            compare(corpus->wrong, restoredOutput, corpus->correct, language == "ru", maxExamples);

        const double perMille =
            1000.0 * static_cast<double>(falseConversions.misses) /
            static_cast<double>(std::max<std::size_t>(1, falseConversions.words));
        const double restored = 100.0 * static_cast<double>(unrestored.words - unrestored.misses) /
                                static_cast<double>(std::max<std::size_t>(1, unrestored.words));
        std::printf("%s: correct words %zu, false conversions %zu (%.2f per 1000); "
                    "wrong-layout words %zu, restored %.2f%%\n",
                    language.c_str(), falseConversions.words, falseConversions.misses, perMille,
                    unrestored.words, restored);
        for (int k = 0; k < kindCount; ++k) {
            const auto share = [](std::size_t part, std::size_t whole) {
                return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
            };
            std::printf("   %-22s %6zu: false conversions %.2f per 1000, restored %.2f%%\n",
                        kindNames[k], falseConversions.kindWords[k],
                        1000.0 *
                            share(falseConversions.kindMisses[k], falseConversions.kindWords[k]),
                        100.0 * (1.0 - share(unrestored.kindMisses[k], unrestored.kindWords[k])));
        }
        for (const auto& e : falseConversions.examples) {
            std::printf("  false: %s\n", e.c_str());
        }
        for (const auto& e : unrestored.examples) {
            std::printf("  missed: %s\n", e.c_str());
        }
    }
    return status;
}
