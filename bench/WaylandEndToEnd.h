#pragma once

// The end-to-end bench on a private headless sway: the program as the seat's
// input method, a virtual-keyboard typist, and real GTK 3 / Qt 6 windows on
// Wayland that stamp every change of their text.

#include "EndToEndScore.h"

#include <vector>

namespace qz::bench {

struct WaylandEndToEndOptions {
    std::vector<double> speeds;
    int repeat = 1;
    bool withProgram = true;
    bool gtk = true;
    bool qt = true;
};

// Types the runs at each speed in each window; returns the exit status
// (0 all right, 1 words garbled, 2 no bed).
int runWaylandEndToEnd(const std::vector<std::vector<Word>>& runs,
                       const WaylandEndToEndOptions& options);

} // namespace qz::bench
