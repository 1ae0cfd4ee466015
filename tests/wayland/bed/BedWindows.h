#pragma once

// Windows of real toolkits on the Wayland bed, readable back by the test:
// GTK 3 and Qt 6 windows that report every change of their text with its
// CLOCK_MONOTONIC time, and terminals (foot, xterm under Xwayland) whose shell
// writes the typed lines to a file.

#include "wayland/bed/SwaySession.h"
#include "wayland/bed/WaylandTypist.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qz::testing {

enum class Toolkit { gtk, qt };

struct TextChange {
    std::chrono::steady_clock::time_point at; // when the window showed it
    std::string text;
};

class ToolkitWindow {
  public:
    // field: "text" (GTK text view), "entry" or "normal" (a line edit), "password".
    ToolkitWindow(SwaySession& sway, Toolkit toolkit, const std::string& field);
    ~ToolkitWindow();
    ToolkitWindow(const ToolkitWindow&) = delete;
    ToolkitWindow& operator=(const ToolkitWindow&) = delete;

    bool started() const { return pid_ > 0; }
    int fd() const { return out_; }
    // Reads the reports that have come, waiting up to timeoutMs for the first.
    void pump(int timeoutMs = 0);
    // Waits until the window has the keyboard focus.
    bool waitForFocus(int timeoutMs = 10000);
    // Waits until the text stands still for quietMs (at most timeoutMs in all).
    void settle(int quietMs = 500, int timeoutMs = 5000);
    const std::string& text() const { return text_; }
    const std::vector<TextChange>& history() const { return history_; }
    void forgetHistory() { history_.clear(); }
    // Empties the field and waits until it says so.
    void clear();

  private:
    SwaySession& sway_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    bool focused_ = false;
    std::string text_;
    std::vector<TextChange> history_;
};

// A terminal running `cat > FILE`: what it typed is read back line by line.
class TerminalWindow {
  public:
    // foot on Wayland; or xterm on the given Xwayland display.
    TerminalWindow(SwaySession& sway, const std::string& xDisplay = {});
    ~TerminalWindow();
    TerminalWindow(const TerminalWindow&) = delete;
    TerminalWindow& operator=(const TerminalWindow&) = delete;

    // Waits until the terminal takes the keys.
    bool waitForFocus(int timeoutMs = 10000);
    // The lines written so far.
    std::string text() const;
    // Waits until the file holds `lines` newlines; returns the text.
    std::string waitForLines(int lines, int timeoutMs = 5000) const;

  private:
    SwaySession& sway_;
    std::string xDisplay_;
    std::filesystem::path file_;
    pid_t pid_ = -1;
};

// Any of the windows above, for scenes that run in each.
enum class WindowKind { gtkText, gtkEntry, gtkPassword, qtNormal, qtPassword, foot, xterm };

const char* windowName(WindowKind kind);
inline void PrintTo(WindowKind kind, std::ostream* os) {
    *os << windowName(kind);
}

class AnyWindow {
  public:
    AnyWindow(SwaySession& sway, WindowKind kind);

    // Started, and has the keyboard focus.
    bool ready() const { return ready_; }
    // What the window holds: a terminal gets Return first (its line is read back
    // once ended), a toolkit window once its text stands still.
    std::string typedText(WaylandTypist& typist);
    // The toolkit window, nullptr for a terminal.
    ToolkitWindow* toolkit() { return toolkit_.get(); }

  private:
    std::unique_ptr<ToolkitWindow> toolkit_;
    std::unique_ptr<TerminalWindow> terminal_;
    bool ready_ = false;
};

} // namespace qz::testing
