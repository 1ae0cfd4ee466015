#pragma once

// A text window of a real toolkit (GTK or Qt) for the soak bench, run as a
// helper process that reports its focus and every change of its text, with
// the time of the change, on a pipe.

#include "x11/XvfbSession.h"

#include <chrono>
#include <string>
#include <vector>

namespace qz::bench {

using Clock = std::chrono::steady_clock;

struct TextSnapshot {
    Clock::time_point at;
    std::string text;
};

class SoakEditor {
  public:
    // argv ends with the window's place; it is appended here.
    SoakEditor(testing::XvfbSession& x, std::string name, std::vector<std::string> argv,
               std::vector<std::string> env, int left, int top, int width, int height);
    ~SoakEditor();
    SoakEditor(const SoakEditor&) = delete;
    SoakEditor& operator=(const SoakEditor&) = delete;

    const std::string& name() const { return name_; }
    int fd() const { return fd_; }
    // Reads what the helper reported so far; false once it has gone.
    bool read();
    bool ready() const { return ready_; }
    bool focused() const { return focused_; }
    const std::string& text() const { return text_; }
    // Every text since the last forgetHistory(), with when it was shown.
    const std::vector<TextSnapshot>& history() const { return history_; }
    void forgetHistory() { history_.clear(); }
    // Empties the window (SIGUSR1 to the helper).
    void clear();
    // Reads where the window manager put the window (found by its _NET_WM_PID).
    bool locate(const std::string& display);
    // A point in the window's text area right of and below a short text: a
    // click there puts the caret at its end (the nearest place on the last line).
    int clickX() const { return left_ + width_ - 40; }
    int clickY() const { return top_ + height_ - 40; }

  private:
    void handle(const std::string& line);

    testing::XvfbSession& x_;
    std::string name_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string pending_;
    bool ready_ = false;
    bool focused_ = false;
    std::string text_;
    std::vector<TextSnapshot> history_;
    int left_;
    int top_;
    int width_;
    int height_;
};

// Waits up to timeoutMs for any of the editors' reports and reads them all.
void pumpEditors(const std::vector<SoakEditor*>& editors, int timeoutMs);

} // namespace qz::bench
