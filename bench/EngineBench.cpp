// The whole engine over the fake desktop: time per key press through the
// intake (letters and word boundaries, with full language data), and the
// accuracy of typing the development corpus word by word — each word typed
// with its own layout active (should stay) and with the other one (should be
// restored) — as the user would see it on screen.

#include "BenchCorpus.h"
#include "engine/FakeDesktop.h"
#include "text/UnicodeText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using qz::testing::FakeDesktop;

struct Timings {
    std::vector<double> letters;
    std::vector<double> boundaries;
};

struct Score {
    std::size_t words = 0;
    std::size_t wrong = 0;
};

void record(FakeDesktop& d, std::vector<double>& into) {
    into.push_back(d.lastKeyDownSeconds() * 1e6);
}

// Types each word of the text with the given layout active and checks what the screen shows.
Score typeWords(const std::vector<std::string>& words, bool onTheOtherLayout, std::size_t limit,
                Timings& timings) {
    FakeDesktop d;
    d.start();
    Score score;
    for (const auto& word : words) {
        if (score.words >= limit) {
            break;
        }
        const bool cyrillic = qz::text::hasCyrillic(word);
        const std::string intended = cyrillic ? "xkb:ru" : "xkb:us";
        const std::string active = onTheOtherLayout ? (cyrillic ? "xkb:us" : "xkb:ru") : intended;
        if (!qz::text::hasCyrillic(word) && !qz::text::hasLatinLetter(word)) {
            continue;
        }
        if (!d.canType(intended, word)) {
            continue;
        }
        if (d.activeLayout() != active) {
            d.sources.switchTo(active);
            d.time.settle();
        }
        d.field.setText("");
        for (const auto c : qz::text::graphemes(word)) {
            d.typeKeysOf(intended, std::string(c));
            record(d, timings.letters);
        }
        d.press(KEY_SPACE);
        record(d, timings.boundaries);
        d.wait(0.2);
        ++score.words;
        if (d.field.text() != word + " ") {
            ++score.wrong;
        }
    }
    return score;
}

double at(std::vector<double>& v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t limit = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5000;
    qz::fakes::ScopedRecordingLog quiet;
    Timings timings;
    for (const std::string language : {"ru", "en"}) {
        const auto corpus = qz::bench::loadCorpus(language);
        if (!corpus) {
            std::fprintf(stderr, "corpus %s missing\n", language.c_str());
            return 1;
        }
        const auto words = qz::bench::tokens(corpus->correct);
        const Score kept = typeWords(words, false, limit, timings);
        const Score restored = typeWords(words, true, limit, timings);
        std::printf(
            "%s through the engine: %zu words typed correctly, %zu changed (%.2f per 1000); "
            "%zu typed on the other layout, %.2f%% restored\n",
            language.c_str(), kept.words, kept.wrong,
            1000.0 * static_cast<double>(kept.wrong) /
                static_cast<double>(std::max<std::size_t>(1, kept.words)),
            restored.words,
            100.0 * static_cast<double>(restored.words - restored.wrong) /
                static_cast<double>(std::max<std::size_t>(1, restored.words)));
    }
    std::printf("handleKeyDown, letter: median %.2f us, p99 %.2f us (%zu presses)\n",
                at(timings.letters, 0.5), at(timings.letters, 0.99), timings.letters.size());
    std::printf("handleKeyDown, word boundary: median %.2f us, p99 %.2f us (%zu presses)\n",
                at(timings.boundaries, 0.5), at(timings.boundaries, 0.99),
                timings.boundaries.size());
    return 0;
}
