// A long day of typing: the simulated user types mixed Russian and English
// text from the development corpus at a steady rate with Space rollover, on
// the nested bed's non-XTEST keyboard, with the program running, into a GTK
// and a Qt text window by turns (a click on the other window every second
// line), and now and then does what people do while typing. Each line ends
// with Return; the window's text is then read back, scored and emptied.
//
// What each word must read afterwards:
// - plain words: as meant, or as typed on the wrong layout (a detection
//   matter, counted apart), or converted with trailing keys that are
//   punctuation where typed kept as a sentence end (also the detector's call);
// - Esc right after a conversion (the first word of a run of one language,
//   once its conversion shows): the word as it stood before the conversion;
// - the layout hotkey (Alt+Shift, grp:alt_shift_toggle) after a word's second
//   key: the two keys on the layout active before the hotkey and the rest on
//   the other one, left alone by the program (its word is the user's own
//   mixing); the word as meant is also taken;
// - a letter held until it repeats (the word's second key): the word on
//   either layout with that letter one or more times, never converted (the
//   hook does not see the repeats);
// - Backspace held until the line is empty, then the whole line typed again:
//   the line as for plain words;
// - a click into the text 150 ms after a word's Space (right of the text, so
//   the caret stays at its end): the words as for plain words; a click that
//   lands before a replacement starts cancels it and leaves that word as
//   typed, which the plain rule takes.
// A word that matches no rule is garbled. Keys are counted by key position
// (whichever layout typed them), Spaces included; a lost key is one that is
// in the words scored but not in the window. Latency: from a Space press to
// the first text the window reports with that word converted to as meant.
// The program's resident memory, open file descriptors and threads are read
// after start-up, after a warm-up of the first lines (caches, the first HUD)
// and at the end; the done criteria compare the end with the warm-up.
// --without-program types the same with nothing converting: every word must
// come out as typed, which shows the bed itself garbles and loses nothing.
// Exits 1 when a criterion fails, 2 when the bed fails.

#include "SoakBench.h"

#include "SoakRun.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace qz::bench {
namespace {

struct ProcessFigures {
    double rssMb = 0;
    long threads = 0;
    long fds = 0;
};

ProcessFigures readFigures(pid_t pid) {
    ProcessFigures f;
    if (pid <= 0) {
        return f; // typed without the program
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        std::istringstream in(line);
        std::string key;
        long value = 0;
        in >> key >> value;
        if (key == "VmRSS:") {
            f.rssMb = static_cast<double>(value) / 1024.0;
        } else if (key == "Threads:") {
            f.threads = value;
        }
    }
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++f.fds;
    }
    return f;
}

void printFigures(const char* when, const ProcessFigures& f) {
    std::printf("program %s: resident %.1f MB, %ld open file descriptors, %ld threads\n", when,
                f.rssMb, f.fds, f.threads);
}

// The user's own layout hotkey on the bed's keymap, and in the rules names
// desktops read it from.
bool addLayoutHotkey(testing::XvfbSession& x) {
    if (x.run({"sh", "-c",
               "setxkbmap -layout us,ru -option grp:alt_shift_toggle -print | xkbcomp -w0 - "
               "\"$DISPLAY\""}) != 0) {
        return false;
    }
    Display* d = XOpenDisplay(x.display().c_str());
    if (d == nullptr) {
        return false;
    }
    const std::string names = std::string("evdev") + '\0' + "pc105" + '\0' + "us,ru" + '\0' + '\0' +
                              "grp:alt_shift_toggle" + '\0';
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_XKB_RULES_NAMES", False), XA_STRING,
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(names.data()),
                    static_cast<int>(names.size()));
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

bool waitFor(const std::vector<SoakEditor*>& editors, const std::function<bool()>& done,
             std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) {
        pumpEditors(editors, 20);
    }
    return done();
}

bool focusOn(testing::Typist& typist, const std::vector<SoakEditor*>& editors, SoakEditor& editor) {
    typist.click(editor.clickX(), editor.clickY());
    return waitFor(
        editors, [&] { return editor.focused(); }, 3s);
}

const char* verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

} // namespace

int runSoak(const SoakOptions& options) {
    const auto chunks = mixedText(options.words);
    const auto lines = planSoak(chunks);
    if (lines.empty() || lines.front().words.empty()) {
        std::fprintf(stderr, "no corpus\n");
        return 2;
    }
    testing::DesktopSession session({}, testing::KeyPath::nested);
    if (!session.ok() || !addLayoutHotkey(session.x())) {
        std::fprintf(stderr, "bed: %s\n",
                     session.ok() ? "no layout hotkey" : session.error().c_str());
        return 2;
    }
    SoakEditor gtk(session.x(), "GTK", {"/usr/bin/python3", QZ_BENCH_GTK_EDITOR},
                   {"GTK_IM_MODULE=gtk-im-context-simple"}, 20, 60, 600, 360);
    SoakEditor qt(session.x(), "Qt", {QZ_BENCH_QT_EDITOR}, {}, 660, 60, 600, 360);
    const std::vector<SoakEditor*> editors = {&gtk, &qt};
    if (!waitFor(
            editors, [&] { return gtk.ready() && qt.ready(); }, 20s)) {
        std::fprintf(stderr, "bed: the editor windows did not show\n");
        return 2;
    }
    std::this_thread::sleep_for(500ms);
    if (!gtk.locate(session.x().display()) || !qt.locate(session.x().display())) {
        std::fprintf(stderr, "bed: the editor windows are not managed\n");
        return 2;
    }
    if (options.withProgram && !session.startProgram()) {
        std::fprintf(stderr, "the program did not start:\n%s\n", session.log().c_str());
        return 2;
    }
    const pid_t pid = session.programPid();
    auto& typist = session.typist();
    typist.selectGroup(0);
    std::this_thread::sleep_for(2s);
    const ProcessFigures atStart = readFigures(pid);
    std::size_t total = 0;
    for (const auto& l : lines) {
        total += l.words.size();
    }
    std::printf("soak: %zu words of mixed Russian/English text in %zu lines at %.0f keys/s, keys "
                "from a non-XTEST keyboard (Xnest in Xvfb), GTK and Qt windows by turns\n",
                total, lines.size(), options.keysPerSecond);
    printFigures("after start-up", atStart);
    std::fflush(stdout);

    SoakRun run(session, editors, options.keysPerSecond);
    Totals totals;
    const std::size_t warmUp = std::clamp<std::size_t>(lines.size() / 4, 1, 20);
    ProcessFigures afterWarmUp;
    std::size_t current = 0;
    if (!focusOn(typist, editors, *editors[current])) {
        std::fprintf(stderr, "bed: the GTK window does not take the focus\n");
        return 2;
    }
    const auto began = Clock::now();
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].switchWindow) {
            current = 1 - current;
            ++totals.switches;
            if (!focusOn(typist, editors, *editors[current])) {
                ++totals.bedFaults;
                std::printf("    line %zu: the %s window did not take the focus\n", n,
                            editors[current]->name().c_str());
            }
            std::this_thread::sleep_for(200ms);
        }
        run.line(lines[n], *editors[current], totals);
        if (n + 1 == warmUp) {
            afterWarmUp = readFigures(pid);
            printFigures(("after " + std::to_string(totals.words) + " words").c_str(), afterWarmUp);
        }
        if ((n + 1) % 20 == 0) {
            const auto f = readFigures(pid);
            std::printf("  %zu words, %.0f s: %zu garbled, %zu keys lost; resident %.1f MB, "
                        "%ld fds, %ld threads; conversions median %.1f ms, p95 %.1f ms\n",
                        totals.words, std::chrono::duration<double>(Clock::now() - began).count(),
                        totals.garbled, totals.lostKeys, f.rssMb, f.fds, f.threads,
                        percentile(totals.latencyMs, 0.5), percentile(totals.latencyMs, 0.95));
            std::fflush(stdout);
        }
    }
    std::this_thread::sleep_for(2s);
    const ProcessFigures atEnd = readFigures(pid);
    printFigures("at the end", atEnd);
    std::printf("%zu words in %.0f s: %zu garbled, %zu left on the wrong layout, %zu keys lost, "
                "%zu extra\n",
                totals.words, std::chrono::duration<double>(Clock::now() - began).count(),
                totals.garbled, totals.leftAsTyped, totals.lostKeys, totals.extraKeys);
    std::printf("done by the user: %zu window switches, %zu Esc undos, %zu layout hotkeys "
                "mid-word, %zu held letters (%zu repeats), %zu held Backspaces, %zu clicks; "
                "%zu bed faults\n",
                totals.switches, totals.undos, totals.hotkeys, totals.heldLetters, totals.repeats,
                totals.heldBackspaces, totals.clicks, totals.bedFaults);
    const auto& l = totals.latencyMs;
    std::printf("Space press -> converted word: %zu conversions, median %.1f ms, p95 %.1f ms, "
                "p99 %.1f ms, max %.1f ms\n",
                l.size(), percentile(l, 0.5), percentile(l, 0.95), percentile(l, 0.99),
                percentile(l, 1.0));
    const double growth = atEnd.rssMb - afterWarmUp.rssMb;
    const bool pass[] = {totals.garbled == 0, totals.lostKeys == 0, growth <= 5.0,
                         atEnd.fds <= afterWarmUp.fds, atEnd.threads <= afterWarmUp.threads};
    std::printf("%s: 0 garbled words (%zu)\n", verdict(pass[0]), totals.garbled);
    std::printf("%s: 0 lost keys (%zu)\n", verdict(pass[1]), totals.lostKeys);
    std::printf("%s: memory growth <= 5 MB (%+.1f MB)\n", verdict(pass[2]), growth);
    std::printf("%s: no growth in file descriptors (%ld -> %ld)\n", verdict(pass[3]),
                afterWarmUp.fds, atEnd.fds);
    std::printf("%s: no growth in threads (%ld -> %ld)\n", verdict(pass[4]), afterWarmUp.threads,
                atEnd.threads);
    std::fflush(stdout);
    if (!options.keepLog.empty()) {
        std::ofstream(options.keepLog) << session.log();
    }
    if (totals.bedFaults > 0) {
        return 2;
    }
    return std::all_of(std::begin(pass), std::end(pass), [](bool p) { return p; }) ? 0 : 1;
}

} // namespace qz::bench
