#include "WaylandEndToEnd.h"

#include "wayland/bed/BedWindows.h"
#include "wayland/bed/WaylandBed.h"

#include <cstdio>
#include <thread>
#include <tuple>

namespace qz::bench {
namespace {

using testing::TimedKey;
using testing::ToolkitWindow;
using testing::WaylandTypist;

// Types one run of words into the window and scores it; the window stamps
// every change of its text itself (CLOCK_MONOTONIC, the steady clock's).
void typeRun(WaylandTypist& typist, ToolkitWindow& window, const std::vector<Word>& run,
             double keysPerSecond, SpeedResult& result) {
    std::string keys;
    for (const auto& w : run) {
        keys += w.keys + " ";
    }
    std::vector<Clock::time_point> spacePresses;
    const auto start = Clock::now() + std::chrono::milliseconds(5);
    for (const TimedKey& e : testing::typingSchedule(keys, keysPerSecond)) {
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double, std::milli>(e.atMs));
        for (auto left = due - Clock::now(); left > std::chrono::milliseconds(1);
             left = due - Clock::now()) {
            window.pump(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(left).count() - 1));
        }
        std::this_thread::sleep_until(due);
        typist.send(e);
        if (e.press && e.key == ' ') {
            spacePresses.push_back(Clock::now());
        }
    }
    // Let the last replacement finish: the text stands still for 500 ms.
    window.settle(500, 3000);
    std::vector<Snapshot> snapshots;
    for (const auto& change : window.history()) {
        snapshots.push_back({change.at, change.text});
    }
    const std::string got = window.text();
    window.clear();
    window.forgetHistory();
    scoreRun(run, snapshots, spacePresses, got, result);
}

} // namespace

int runWaylandEndToEnd(const std::vector<std::vector<Word>>& runs,
                       const WaylandEndToEndOptions& options) {
    std::size_t words = 0;
    for (const auto& r : runs) {
        words += r.size();
    }
    std::size_t garbled = 0;
    for (const auto& [name, toolkit, field] :
         {std::tuple{"GTK 3 text view", testing::Toolkit::gtk, "text"},
          std::tuple{"Qt 6 QLineEdit", testing::Toolkit::qt, "normal"}}) {
        if ((toolkit == testing::Toolkit::gtk && !options.gtk) ||
            (toolkit == testing::Toolkit::qt && !options.qt)) {
            continue;
        }
        testing::WaylandBed bed;
        if (!bed.ok()) {
            std::fprintf(stderr, "%s\n", bed.error().c_str());
            return 2;
        }
        if (options.withProgram && !bed.startProgram()) {
            std::fprintf(stderr, "the program did not start: %s\n%s\n", bed.error().c_str(),
                         bed.log().c_str());
            return 2;
        }
        ToolkitWindow window(bed.sway(), toolkit, field);
        if (!window.started() || !window.waitForFocus()) {
            std::fprintf(stderr, "no %s window\n", name);
            return 2;
        }
        window.forgetHistory();
        std::printf("end to end on headless sway, keys from a virtual keyboard, %s, %zu words "
                    "of mixed Russian/English text%s\n",
                    name, words, options.withProgram ? "" : ", the program NOT running");
        for (const double speed : options.speeds) {
            for (int pass = 0; pass < options.repeat; ++pass) {
                bed.sway().switchLayout(0);
                SpeedResult result;
                for (const auto& run : runs) {
                    typeRun(bed.typist(), window, run, speed, result);
                }
                garbled += result.garbled;
                printResult(speed, result);
            }
        }
    }
    return garbled == 0 ? 0 : 1;
}

} // namespace qz::bench
