// Decision speed: decide + smartConvert per word over running text (the
// development corpus, correct and wrong-layout), words per second and the
// slow tail in microseconds.

#include "BenchCorpus.h"
#include "detection/LayoutData.h"
#include "engine/WordCorrection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

int main() {
    using Clock = std::chrono::steady_clock;
    const auto& data = qz::detection::LayoutData::shared();
    if (!data.isLoaded()) {
        std::cerr << "language data not loaded\n";
        return 1;
    }
    std::vector<std::string> words;
    for (const std::string language : {"ru", "en"}) {
        if (const auto corpus = qz::bench::loadCorpus(language)) {
            for (const auto* text : {&corpus->correct, &corpus->wrong}) {
                auto t = qz::bench::tokens(*text);
                words.insert(words.end(), t.begin(), t.end());
            }
        }
    }
    if (words.empty()) {
        std::cerr << "no corpus\n";
        return 1;
    }
    const qz::detection::StringSet exceptions;
    std::vector<double> micros;
    micros.reserve(words.size());
    std::size_t conversions = 0;
    const auto begin = Clock::now();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto t0 = Clock::now();
        const auto result = qz::engine::correctFinishedWord(
            data,
            {.word = words[i],
             .prev = i > 0 ? std::optional<std::string_view>(words[i - 1]) : std::nullopt,
             .earlier = i > 1 ? std::optional<std::string_view>(words[i - 2]) : std::nullopt},
            exceptions);
        const auto t1 = Clock::now();
        conversions += result ? 1 : 0;
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
    };
    std::printf("decide+smartConvert: %zu words (%zu converted), %.0f words/s; "
                "median %.2f us, p99 %.2f us, max %.2f us\n",
                words.size(), conversions, static_cast<double>(words.size()) / seconds, at(0.5),
                at(0.99), micros.back());
    return 0;
}
