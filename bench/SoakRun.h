#pragma once

// Typing one line of the soak into a window, with its disturbance, and
// scoring what the window shows afterwards.

#include "SoakEditor.h"
#include "SoakPlan.h"
#include "integration/DesktopSession.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qz::bench {

using namespace std::chrono_literals;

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
    std::size_t garbledLines = 0;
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
        for (const testing::TimedKey& e : testing::typingSchedule(keys, rate_)) {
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

} // namespace qz::bench
