// End to end under a private X server: a simulated user types mixed Russian
// and English text from the development corpus without ever switching the
// layout, so the first word after each change of language comes out on the
// wrong layout and the program must convert it while the typist goes on at a
// steady rate with Space rollover. Per speed: words garbled (neither as meant
// nor as typed), keys lost or duplicated, and the time from the Space press to
// the converted word complete in the window.
//
// By default the keys come from the keyboard of a nested Xnest server (not the
// XTEST device), as a physical keyboard's do; --xtest types through XTEST on a
// plain Xvfb, as remote desktops and on-screen keyboards do. --wayland types on
// a private headless sway through a virtual keyboard, with the program as the
// seat's input method, into a GTK 3 and a Qt 6 window (--windows gtk,qt).
// --without-program types the same text with nothing converting it: every word
// must come out as typed, which shows the bed itself loses no key.
// Exits 1 when any word is garbled, 2 when the bed cannot be set up.

#include "BenchCorpus.h"
#include "EndToEndScore.h"
#include "MixedText.h"
#include "SoakBench.h"
#include "WaylandEndToEnd.h"
#include "integration/DesktopSession.h"
#include "x11/input/X11TestKit.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using qz::testing::TimedKey;
using namespace qz::bench;

// Pumps the window until the next event is due, recording every change.
void pumpUntil(qz::testing::X11TestWindow& window, Clock::time_point until,
               std::vector<Snapshot>& snapshots) {
    for (;;) {
        window.pump();
        if (snapshots.empty() || snapshots.back().text != window.text()) {
            snapshots.push_back({Clock::now(), window.text()});
        }
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) {
            return;
        }
        pollfd p{window.fd(), POLLIN, 0};
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        ::poll(&p, 1, static_cast<int>(std::max<long long>(ms, 0)));
        if (ms == 0) {
            std::this_thread::sleep_until(until);
        }
    }
}

// Types one run of words and scores it.
void typeRun(qz::testing::Typist& typist, qz::testing::X11TestWindow& window,
             const std::vector<Word>& run, double keysPerSecond, SpeedResult& result) {
    std::string keys;
    for (const auto& w : run) {
        keys += w.keys + " ";
    }
    const auto schedule = qz::testing::typingSchedule(keys, keysPerSecond);
    std::vector<Snapshot> snapshots;
    std::vector<Clock::time_point> spacePresses; // one per word
    const auto start = Clock::now() + std::chrono::milliseconds(5);
    for (const TimedKey& e : schedule) {
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double, std::milli>(e.atMs));
        pumpUntil(window, due, snapshots);
        typist.send(e);
        if (e.press && e.key == ' ') {
            spacePresses.push_back(Clock::now());
        }
    }
    // Let the last replacement finish: the text stands still for 500 ms.
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
        const std::size_t before = snapshots.size();
        pumpUntil(window, Clock::now() + std::chrono::milliseconds(500), snapshots);
        if (snapshots.size() == before) {
            break;
        }
    }
    const std::string got = window.text();
    window.clear();
    scoreRun(run, snapshots, spacePresses, got, result);
}

void usage() {
    std::fprintf(stderr, "usage: qz-bench-endtoend [--xtest | --wayland [--windows gtk,qt]] "
                         "[--without-program] [--words N] "
                         "[--speeds 20,30,50] [--repeat N]\n"
                         "       qz-bench-endtoend --soak [--without-program] [--words N] "
                         "[--keep-log FILE]\n");
}

} // namespace

int main(int argc, char** argv) {
    bool xtest = false;
    bool wayland = false;
    qz::bench::WaylandEndToEndOptions waylandOptions;
    bool withProgram = true;
    std::size_t wordCount = 300;
    std::vector<double> speeds = {20, 30, 50};
    // Each speed typed this many times in one session; the latencies are also pooled.
    int repeat = 1;
    bool soak = false;
    qz::bench::SoakOptions soakOptions;
    bool wordsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--xtest") {
            xtest = true;
        } else if (arg == "--wayland") {
            wayland = true;
        } else if (arg == "--windows" && i + 1 < argc) {
            const std::string windows = argv[++i];
            waylandOptions.gtk = windows.find("gtk") != std::string::npos;
            waylandOptions.qt = windows.find("qt") != std::string::npos;
        } else if (arg == "--without-program") {
            withProgram = false;
        } else if (arg == "--words" && i + 1 < argc) {
            wordCount = static_cast<std::size_t>(std::atoi(argv[++i]));
            wordsGiven = true;
        } else if (arg == "--soak") {
            soak = true;
        } else if (arg == "--keep-log" && i + 1 < argc) {
            soakOptions.keepLog = argv[++i];
        } else if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--speeds" && i + 1 < argc) {
            speeds.clear();
            std::istringstream in(argv[++i]);
            for (std::string s; std::getline(in, s, ',');) {
                speeds.push_back(std::atof(s.c_str()));
            }
        } else {
            usage();
            return 2;
        }
    }
    if (soak) {
        if (wordsGiven) {
            soakOptions.words = wordCount;
        }
        soakOptions.withProgram = withProgram;
        return qz::bench::runSoak(soakOptions);
    }
    const auto chunks = mixedText(wordCount);
    if (chunks.empty()) {
        std::fprintf(stderr, "no corpus\n");
        return 2;
    }
    // Runs of about a dozen words, one window line each.
    std::vector<std::vector<Word>> runs(1);
    for (const auto& chunk : chunks) {
        if (runs.back().size() >= 12) {
            runs.emplace_back();
        }
        runs.back().insert(runs.back().end(), chunk.begin(), chunk.end());
    }
    if (wayland) {
        waylandOptions.speeds = speeds;
        waylandOptions.repeat = repeat;
        waylandOptions.withProgram = withProgram;
        return qz::bench::runWaylandEndToEnd(runs, waylandOptions);
    }

    qz::testing::DesktopSession session({}, xtest ? qz::testing::KeyPath::xtest
                                                  : qz::testing::KeyPath::nested);
    if (!session.ok()) {
        std::fprintf(stderr, "%s\n", session.error().c_str());
        return 2;
    }
    qz::testing::X11TestWindow window(session.x().display());
    if (!window.show()) {
        std::fprintf(stderr, "no test window\n");
        return 2;
    }
    if (withProgram && !session.startProgram()) {
        std::fprintf(stderr, "the program did not start:\n%s\n", session.log().c_str());
        return 2;
    }
    auto& typist = session.typist();
    std::printf(
        "end to end, keys through %s, %zu words of mixed Russian/English text%s\n",
        xtest ? "XTEST (plain Xvfb)" : "a non-XTEST keyboard (Xnest in Xvfb)",
        [&] {
            std::size_t n = 0;
            for (const auto& r : runs) {
                n += r.size();
            }
            return n;
        }(),
        withProgram ? "" : ", the program NOT running");
    std::size_t garbled = 0;
    for (const double speed : speeds) {
        std::vector<double> pooled;
        for (int pass = 0; pass < repeat; ++pass) {
            typist.selectGroup(0);
            window.show();
            SpeedResult result;
            for (const auto& run : runs) {
                typeRun(typist, window, run, speed, result);
            }
            garbled += result.garbled;
            pooled.insert(pooled.end(), result.latencyMs.begin(), result.latencyMs.end());
            printResult(speed, result);
        }
        if (repeat > 1) {
            std::printf("%4.0f keys/s, %d passes pooled: %zu conversions, median %.1f ms, "
                        "p95 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                        speed, repeat, pooled.size(), percentile(pooled, 0.5),
                        percentile(pooled, 0.95), percentile(pooled, 0.99),
                        percentile(pooled, 1.0));
            std::fflush(stdout);
        }
    }
    return garbled == 0 ? 0 : 1;
}
