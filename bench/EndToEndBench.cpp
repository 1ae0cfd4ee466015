// End to end under a private X server: the program converting words typed by
// a simulated user into a plain X window. Latency from the release of Space to
// the converted word being complete in the window, and the fastest steady
// typing at which every word still comes out right.

#include "integration/Typist.h"
#include "logsettings/TestSupport.h"
#include "x11/XvfbSession.h"
#include "x11/input/X11TestKit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool waitForText(qz::testing::X11TestWindow& window, const std::string& text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        window.pump();
        if (window.text() == text) {
            return true;
        }
        std::this_thread::sleep_for(200us);
    }
    return false;
}

bool waitForLog(const std::filesystem::path& log, const std::string& line) {
    for (int i = 0; i < 400; ++i) {
        std::ifstream in(log);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        if (text.find(line) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const int conversions = argc > 1 ? std::atoi(argv[1]) : 200;
    qz::testing::XvfbSession x({.layouts = "us,ru"});
    if (!x.ok()) {
        std::fprintf(stderr, "no X server: %s\n", x.error().c_str());
        return 1;
    }
    qz::testing::TempDir home;
    for (const char* dir : {"config", "data", "state", "run"}) {
        std::filesystem::create_directories(home / dir);
    }
    qz::testing::X11TestWindow window(x.display());
    if (!window.show()) {
        std::fprintf(stderr, "no test window\n");
        return 1;
    }
    const std::string h = home.path().string();
    x.spawn({QZ_PROGRAM}, {"XDG_CONFIG_HOME=" + h + "/config", "XDG_DATA_HOME=" + h + "/data",
                           "XDG_STATE_HOME=" + h + "/state", "XDG_RUNTIME_DIR=" + h + "/run",
                           std::string("QZ_RERADUVU_DATA_DIR=") + QZ_DATA_DIR});
    if (!waitForLog(home / "state/QZ Reraduvu/QZ-Reraduvu.log", "engine: EventTap запущен")) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    qz::testing::Typist typist(x.display());

    // Latency of one conversion of a six-letter word (seven characters with the space).
    std::vector<double> ms;
    int failures = 0;
    for (int i = 0; i < conversions; ++i) {
        typist.selectGroup(0);
        window.clear();
        typist.typeKeys("ghbdtn", 15);
        waitForText(window, "ghbdtn", 500);
        typist.tap("space", 0);
        const auto released = Clock::now();
        if (waitForText(window, "привет ", 1000)) {
            ms.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - released).count());
        } else {
            ++failures;
        }
        std::this_thread::sleep_for(100ms);
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms.empty() ? 0.0
                          : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
    };
    std::printf(
        "Space release -> \"привет \" complete: %zu conversions, median %.1f ms, p95 %.1f ms, "
        "max %.1f ms, %d failed\n",
        ms.size(), at(0.5), at(0.95), ms.empty() ? 0.0 : ms.back(), failures);

    // Steady typing: words alternate so each is on the wrong layout and is converted.
    for (const int pause : {60, 40, 30, 20}) {
        typist.selectGroup(0);
        window.clear();
        std::string expected;
        const int words = 20;
        const auto start = Clock::now();
        for (int i = 0; i < words; ++i) {
            typist.typeKeys(i % 2 == 0 ? "ghbdtn " : "hello ", pause);
            expected += i % 2 == 0 ? "привет " : "hello ";
        }
        const bool right = waitForText(window, expected, 2000);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("  %2d ms between keys: %d words in %.2f s (%.1f words/s) %s\n", pause, words,
                    seconds, words / seconds, right ? "all right" : "CORRUPTED");
        if (!right) {
            window.pump();
            std::printf("    got: %s\n", window.text().c_str());
        }
        std::this_thread::sleep_for(300ms);
    }
    return 0;
}
