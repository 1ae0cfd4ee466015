// A long day of typing: the simulated user types mixed Russian and English
// text from the development corpus at a steady rate with Space rollover, on
// the nested bed's non-XTEST keyboard, with the program running, into a GTK
// and a Qt text window by turns (a click on the other window every second
// line), and now and then does what people do while typing. Each line ends
// with Return; the window's text is then read back, scored and emptied.
//
// What each word must read afterwards:
// - plain words: as meant, or as typed on the wrong layout (a detection
//   matter, counted apart);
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
// - a click into the text after a word (the caret stays at the end): the
//   words as for plain words; a click that lands during a replacement may
//   leave that word as typed, which the plain rule takes.
// A word that matches no rule is garbled. Keys are counted by key position
// (whichever layout typed them); a lost key is one that is in the words
// scored but not in the window. The program's resident memory, open file
// descriptors and threads are read after start-up, after a warm-up of the
// first lines (caches, the first HUD) and at the end; the done criteria
// compare the end with the warm-up.

#include "SoakBench.h"

#include "SoakEditor.h"
#include "SoakPlan.h"
#include "integration/DesktopSession.h"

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

using namespace std::chrono_literals;
using testing::TimedKey;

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

struct Totals {
    std::size_t words = 0;
    std::size_t garbled = 0;
    std::size_t leftAsTyped = 0;
    std::size_t lostKeys = 0;
    std::size_t extraKeys = 0;
    std::size_t undos = 0;
    std::size_t hotkeys = 0;
    std::size_t heldLetters = 0;
    std::size_t repeats = 0; // characters the held letters added
    std::size_t heldBackspaces = 0;
    std::size_t clicks = 0;
    std::size_t switches = 0;
    std::size_t bedFaults = 0;
    std::vector<double> latencyMs;
    std::vector<std::string> samples;
};

class SoakRun {
  public:
    SoakRun(testing::DesktopSession& session, std::vector<SoakEditor*> editors, double rate)
        : session_(session), typist_(session.typist()), editors_(std::move(editors)), rate_(rate) {}

    // Types one line into `editor` and scores it.
    void line(const SoakLine& line, SoakEditor& editor, Totals& totals);

  private:
    void pumpUntil(Clock::time_point until) {
        for (;;) {
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero()) {
                return;
            }
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
            pumpEditors(editors_, static_cast<int>(ms));
            if (ms == 0) {
                std::this_thread::sleep_until(until);
            }
        }
    }
    void pumpFor(std::chrono::milliseconds d) { pumpUntil(Clock::now() + d); }
    // Types keys at the bench's rate; notes when each Space went down.
    void type(const std::string& keys, bool record) {
        const auto start = Clock::now() + 5ms;
        for (const TimedKey& e : testing::typingSchedule(keys, rate_)) {
            pumpUntil(start + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double, std::milli>(e.atMs)));
            typist_.send(e);
            if (record && e.press && e.key == ' ') {
                spaces_.push_back(Clock::now());
            }
        }
    }
    // Waits until the text has stood still for quietMs (at most limitMs).
    void settle(SoakEditor& editor, int quietMs, int limitMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        while (Clock::now() < deadline) {
            const std::size_t before = editor.history().size();
            pumpFor(std::chrono::milliseconds(quietMs));
            if (editor.history().size() == before) {
                return;
            }
        }
    }
    std::string textAt(const SoakEditor& editor, Clock::time_point at) const {
        std::string text;
        for (const auto& s : editor.history()) {
            if (s.at <= at) {
                text = s.text;
            }
        }
        return text;
    }
    void escIfConverted(const SoakLine& line, std::size_t i, SoakEditor& editor,
                        std::vector<Expected>& expected, Totals& totals);
    void score(const SoakLine& line, const std::vector<Expected>& expected, SoakEditor& editor,
               Totals& totals);

    testing::DesktopSession& session_;
    testing::Typist& typist_;
    std::vector<SoakEditor*> editors_;
    double rate_;
    std::vector<Clock::time_point> spaces_; // of the words scored, in order
};

// Esc once the word's conversion shows, as a user who sees it and takes it back.
void SoakRun::escIfConverted(const SoakLine& line, std::size_t i, SoakEditor& editor,
                             std::vector<Expected>& expected, Totals& totals) {
    const auto typed = splitWords(textAt(editor, spaces_.back()));
    if (typed.size() != i + 1 || typed[i] == line.words[i].meant) {
        return; // typed on the right layout, or out of step
    }
    const auto deadline = Clock::now() + 1500ms;
    while (Clock::now() < deadline) {
        const auto now = splitWords(editor.text());
        if (now.size() > i + 1 && now[i] == line.words[i].meant) {
            pumpFor(120ms);
            typist_.tap("Escape", 0);
            expected[i] = {.kind = Expected::Kind::undone, .undone = typed[i]};
            ++totals.undos;
            pumpFor(150ms);
            return;
        }
        pumpFor(10ms);
    }
}

void SoakRun::line(const SoakLine& line, SoakEditor& editor, Totals& totals) {
    std::vector<Expected> expected(line.words.size());
    spaces_.clear();
    editor.forgetHistory();
    const Disturbance d = line.disturbance;
    if (d == Disturbance::heldBackspace) {
        std::string keys;
        for (std::size_t i = 0; i < line.at; ++i) {
            keys += line.words[i].keys + " ";
        }
        type(keys, false);
        pumpFor(300ms);
        // Past the repeat delay, then long enough for every character and more.
        typist_.key("BackSpace", true);
        pumpFor(std::chrono::milliseconds(800 + 50 * (keys.size() + 8)));
        typist_.key("BackSpace", false);
        ++totals.heldBackspaces;
        settle(editor, 300, 3000);
        if (!editor.text().empty()) {
            ++totals.bedFaults;
            std::printf("    held Backspace left «%s»\n", editor.text().c_str());
        }
    }
    std::string segment;
    for (std::size_t i = 0; i < line.words.size(); ++i) {
        const Word& w = line.words[i];
        if (i == line.at && (d == Disturbance::layoutHotkey || d == Disturbance::heldLetter)) {
            type(segment + w.keys.substr(0, d == Disturbance::layoutHotkey ? 2 : 1), true);
            if (d == Disturbance::layoutHotkey) {
                pumpFor(80ms);
                const int group = typist_.group();
                static const std::pair<const char*, bool> hotkey[] = {
                    {"Alt_L", true}, {"Shift_L", true}, {"Shift_L", false}, {"Alt_L", false}};
                for (const auto& [key, down] : hotkey) {
                    typist_.key(key, down);
                    pumpFor(40ms);
                }
                expected[i] = {
                    .kind = Expected::Kind::mixed, .split = 2, .group = group, .undone = {}};
                ++totals.hotkeys;
                segment = w.keys.substr(2) + " ";
            } else {
                typist_.key(std::string(1, w.keys[1]), true);
                pumpFor(1000ms);
                typist_.key(std::string(1, w.keys[1]), false);
                pumpFor(60ms);
                expected[i] = {
                    .kind = Expected::Kind::repeated, .split = 1, .group = 0, .undone = {}};
                ++totals.heldLetters;
                segment = w.keys.substr(2) + " ";
            }
            continue;
        }
        segment += w.keys + " ";
        const bool undoHere = d == Disturbance::escUndo && line.chunkStart[i] && i > 0 &&
                              std::none_of(expected.begin(), expected.end(), [](const auto& e) {
                                  return e.kind == Expected::Kind::undone;
                              });
        if ((d == Disturbance::click && i == line.at) || undoHere) {
            type(segment, true);
            segment.clear();
            if (undoHere) {
                escIfConverted(line, i, editor, expected, totals);
            } else {
                pumpFor(150ms);
                typist_.click(editor.clickX(), editor.clickY());
                ++totals.clicks;
                pumpFor(150ms);
            }
        }
    }
    type(segment, true);
    pumpFor(60ms);
    typist_.key("Return", true);
    pumpFor(40ms);
    typist_.key("Return", false);
    settle(editor, 300, 4000);
    score(line, expected, editor, totals);
    editor.clear();
    const auto deadline = Clock::now() + 3s;
    while (!editor.text().empty() && Clock::now() < deadline) {
        pumpFor(10ms);
    }
}

void SoakRun::score(const SoakLine& line, const std::vector<Expected>& expected, SoakEditor& editor,
                    Totals& totals) {
    const std::string got = editor.text();
    std::vector<std::string> gotWords;
    for (auto& w : splitWords(got)) {
        if (!w.empty()) {
            gotWords.push_back(std::move(w));
        }
    }
    std::vector<int> matched;
    const std::size_t ok = matchWords(line.words, expected, gotWords, matched);
    totals.words += line.words.size();
    totals.garbled += line.words.size() - ok;
    std::string wantKeys;
    std::string meant;
    std::string keys;
    for (std::size_t i = 0; i < line.words.size(); ++i) {
        const Word& w = line.words[i];
        const std::string* as = matched[i] >= 0 ? &gotWords[matched[i]] : &w.meant;
        wantKeys += *as;
        meant += w.meant + " ";
        keys += w.keys + " ";
        if (matched[i] >= 0 && expected[i].kind == Expected::Kind::either && *as == w.twin) {
            ++totals.leftAsTyped;
        }
        if (expected[i].kind == Expected::Kind::repeated && matched[i] >= 0) {
            totals.repeats += characters(*as).size() - characters(w.meant).size();
        }
    }
    std::string gotKeys;
    for (const auto& w : gotWords) {
        gotKeys += w;
    }
    // Each word is followed by its Space.
    wantKeys += std::string(line.words.size(), ' ');
    gotKeys += std::string(static_cast<std::size_t>(std::count(got.begin(), got.end(), ' ')), ' ');
    totals.lostKeys += keysMissing(keysOf(wantKeys), keysOf(gotKeys));
    totals.extraKeys += keysMissing(keysOf(gotKeys), keysOf(wantKeys));
    if (ok < line.words.size() && totals.samples.size() < 40) {
        static const char* names[] = {"none",        "Esc undo",       "layout hotkey",
                                      "held letter", "held Backspace", "click"};
        totals.samples.push_back(std::string(editor.name()) + ", " +
                                 names[static_cast<int>(line.disturbance)] + " at word " +
                                 std::to_string(line.at) + ": meant «" + meant + "» keys «" + keys +
                                 "» got «" + got + "»");
    }
    // Space press -> converted word shown, for words that changed to as meant.
    for (std::size_t i = 0; i < spaces_.size() && i < line.words.size(); ++i) {
        if (expected[i].kind != Expected::Kind::either &&
            expected[i].kind != Expected::Kind::undone) {
            continue;
        }
        const auto before = splitWords(textAt(editor, spaces_[i]));
        if (before.size() != i + 1 || before[i] == line.words[i].meant) {
            continue;
        }
        for (const auto& s : editor.history()) {
            const auto words = splitWords(s.text);
            if (s.at > spaces_[i] && words.size() > i + 1 && words[i] == line.words[i].meant) {
                totals.latencyMs.push_back(
                    std::chrono::duration<double, std::milli>(s.at - spaces_[i]).count());
                break;
            }
        }
    }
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
    for (const auto& s : totals.samples) {
        std::printf("    %s\n", s.c_str());
    }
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
