#pragma once

// Scoring of one end-to-end typing run, shared by the X11 and the Wayland bed:
// words garbled, keys lost or extra, and the time from each Space press of a
// wrong-layout word to the moment the window shows it converted.

#include "MixedText.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace qz::bench {

using Clock = std::chrono::steady_clock;

struct Snapshot {
    Clock::time_point at;
    std::string text;
};

struct SpeedResult {
    std::size_t words = 0;
    std::size_t garbled = 0;
    std::size_t unconverted = 0; // left on the wrong layout: a detection matter
    std::size_t lostKeys = 0;
    std::size_t extraKeys = 0;
    std::vector<double> latencyMs;
    std::vector<std::string> samples; // garbled lines, for the report
};

// Scores a run of words: snapshots are the window's texts in time order,
// spacePresses the moment of each word's Space press, got the final text.
void scoreRun(const std::vector<Word>& run, const std::vector<Snapshot>& snapshots,
              const std::vector<Clock::time_point>& spacePresses, const std::string& got,
              SpeedResult& result);

// One report line per speed (and the garbled samples under it).
void printResult(double keysPerSecond, const SpeedResult& result);

} // namespace qz::bench
