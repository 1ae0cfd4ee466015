#pragma once

#include <cstddef>
#include <string>

namespace qz::bench {

struct SoakOptions {
    std::size_t words = 10000;
    double keysPerSecond = 30;
    bool withProgram = true; // without it every word must come out as typed
    std::string keepLog;     // where to copy the program's log at the end, when set
};

// The long day of typing (see SoakBench.cpp); returns the exit status.
int runSoak(const SoakOptions& options);

} // namespace qz::bench
