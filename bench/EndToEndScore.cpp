#include "EndToEndScore.h"

#include <algorithm>
#include <cstdio>

namespace qz::bench {
namespace {

// Words of `meant` matched in order by `got`, each either as meant or left as
// typed on the wrong layout (longest common subsequence).
std::size_t matchedWords(const std::vector<Word>& meant, const std::vector<std::string>& got) {
    std::vector<std::vector<std::size_t>> best(meant.size() + 1,
                                               std::vector<std::size_t>(got.size() + 1, 0));
    for (std::size_t i = 1; i <= meant.size(); ++i) {
        for (std::size_t j = 1; j <= got.size(); ++j) {
            const bool same = got[j - 1] == meant[i - 1].meant || got[j - 1] == meant[i - 1].twin;
            best[i][j] = same ? best[i - 1][j - 1] + 1 : std::max(best[i - 1][j], best[i][j - 1]);
        }
    }
    return best[meant.size()][got.size()];
}

// Latency of each word typed on the wrong layout: from its Space press to
// the first moment the window shows it converted and followed by a space.
void scoreLatency(const std::vector<Word>& run, const std::vector<Snapshot>& snapshots,
                  const std::vector<Clock::time_point>& spacePresses, SpeedResult& result) {
    for (std::size_t index = 0; index < spacePresses.size() && index < run.size(); ++index) {
        const auto pressed = spacePresses[index];
        std::string before;
        for (const auto& s : snapshots) {
            if (s.at <= pressed) {
                before = s.text;
            }
        }
        const auto typed = splitWords(before);
        if (typed.size() != index + 1 || typed[index] != run[index].twin) {
            continue; // typed on the right layout, or the words are out of step
        }
        for (const auto& s : snapshots) {
            const auto words = splitWords(s.text);
            if (s.at > pressed && words.size() > index + 1 && words[index] == run[index].meant) {
                result.latencyMs.push_back(
                    std::chrono::duration<double, std::milli>(s.at - pressed).count());
                break;
            }
        }
    }
}

} // namespace

void scoreRun(const std::vector<Word>& run, const std::vector<Snapshot>& snapshots,
              const std::vector<Clock::time_point>& spacePresses, const std::string& got,
              SpeedResult& result) {
    scoreLatency(run, snapshots, spacePresses, result);
    std::string meant;
    for (const auto& w : run) {
        meant += w.meant + " ";
    }
    auto gotWords = splitWords(got);
    if (!gotWords.empty() && gotWords.back().empty()) {
        gotWords.pop_back();
    }
    const std::size_t matched = matchedWords(run, gotWords);
    result.words += run.size();
    result.garbled += run.size() - matched;
    for (std::size_t i = 0; i < run.size() && i < gotWords.size(); ++i) {
        result.unconverted += gotWords[i] == run[i].twin ? 1 : 0;
    }
    if (matched < run.size() && result.samples.size() < 5) {
        result.samples.push_back("meant «" + meant + "» got «" + got + "»");
    }
    const auto typedKeys = keysOf(meant);
    const auto gotKeys = keysOf(got);
    for (auto it = typedKeys.begin(); it != typedKeys.end(); it = typedKeys.upper_bound(*it)) {
        const std::size_t want = typedKeys.count(*it);
        const std::size_t have = gotKeys.count(*it);
        result.lostKeys += want > have ? want - have : 0;
    }
    for (auto it = gotKeys.begin(); it != gotKeys.end(); it = gotKeys.upper_bound(*it)) {
        const std::size_t want = typedKeys.count(*it);
        const std::size_t have = gotKeys.count(*it);
        result.extraKeys += have > want ? have - want : 0;
    }
}

void printResult(double keysPerSecond, const SpeedResult& result) {
    std::printf("%4.0f keys/s: %zu words, %zu garbled, %zu left on the wrong layout, "
                "%zu keys lost, %zu extra; Space press -> converted word: %zu "
                "conversions, median %.1f ms, p95 %.1f ms, max %.1f ms\n",
                keysPerSecond, result.words, result.garbled, result.unconverted, result.lostKeys,
                result.extraKeys, result.latencyMs.size(), percentile(result.latencyMs, 0.5),
                percentile(result.latencyMs, 0.95), percentile(result.latencyMs, 1.0));
    for (const auto& s : result.samples) {
        std::printf("    %s\n", s.c_str());
    }
    std::fflush(stdout);
}

} // namespace qz::bench
