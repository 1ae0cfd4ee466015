#include "wayland/bed/BedWindows.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace qz::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

} // namespace

ToolkitWindow::ToolkitWindow(SwaySession& sway, Toolkit toolkit, const std::string& field)
    : sway_(sway) {
    if (toolkit == Toolkit::gtk) {
        pid_ = sway_.spawn({"/usr/bin/python3", QZ_WL_GTK_WINDOW, field}, {"GDK_BACKEND=wayland"},
                           &out_);
    } else {
        pid_ = sway_.spawn({QZ_WL_QT_FIELDS, field}, {"QT_QPA_PLATFORM=wayland"}, &out_);
    }
}

ToolkitWindow::~ToolkitWindow() {
    if (out_ >= 0) {
        ::close(out_);
    }
    sway_.end(pid_);
}

void ToolkitWindow::pump(int timeoutMs) {
    pollfd p{out_, POLLIN, 0};
    if (out_ < 0 || ::poll(&p, 1, timeoutMs) <= 0) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        if (::poll(&p, 1, 0) <= 0) {
            break;
        }
    }
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (line.starts_with("FOCUS ")) {
            focused_ = line == "FOCUS 1";
        } else if (line.starts_with("TEXT ")) {
            const auto space = line.find(' ', 5);
            const long long ns = std::atoll(line.c_str() + 5);
            // CLOCK_MONOTONIC is the steady clock's on Linux.
            const Clock::time_point at{std::chrono::nanoseconds(ns)};
            text_ = space == std::string::npos ? std::string() : fromHex(line.substr(space + 1));
            history_.push_back({at, text_});
        }
    }
}

bool ToolkitWindow::waitForFocus(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!focused_ && Clock::now() < deadline) {
        pump(50);
    }
    // The toolkit needs a moment after the focus before its field takes keys.
    std::this_thread::sleep_for(300ms);
    return focused_;
}

void ToolkitWindow::settle(int quietMs, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto quietSince = Clock::now();
    std::size_t seen = history_.size();
    while (Clock::now() < deadline &&
           Clock::now() - quietSince < std::chrono::milliseconds(quietMs)) {
        pump(20);
        if (history_.size() != seen) {
            seen = history_.size();
            quietSince = Clock::now();
        }
    }
}

void ToolkitWindow::clear() {
    ::kill(pid_, SIGUSR1);
    const auto deadline = Clock::now() + 2s;
    while (!text_.empty() && Clock::now() < deadline) {
        pump(50);
    }
}

TerminalWindow::TerminalWindow(SwaySession& sway, const std::string& xDisplay)
    : sway_(sway), xDisplay_(xDisplay) {
    file_ = sway_.home() / ("typed-" + std::to_string(::getpid()) + ".txt");
    std::ofstream{file_};
    sway_.giveToUser(file_);
    const std::vector<std::string> shell = {"sh", "-c", "exec cat > \"$0\"", file_.string()};
    std::vector<std::string> argv;
    if (xDisplay_.empty()) {
        argv = {"foot"};
    } else {
        argv = {"xterm", "-e"};
    }
    argv.insert(argv.end(), shell.begin(), shell.end());
    pid_ = sway_.spawn(argv, xDisplay_.empty() ? std::vector<std::string>{}
                                               : std::vector{"DISPLAY=" + xDisplay_});
}

TerminalWindow::~TerminalWindow() {
    sway_.end(pid_);
    std::error_code ec;
    std::filesystem::remove(file_, ec);
}

bool TerminalWindow::waitForFocus(int timeoutMs) {
    bool focused = false;
    if (xDisplay_.empty()) {
        focused = sway_.waitForFocus("foot", timeoutMs);
    } else {
        // The Xwayland window has the seat's focus; inside it xterm needs the X focus.
        const std::vector<std::string> env = {"DISPLAY=" + xDisplay_};
        focused = sway_.run({"timeout", std::to_string(timeoutMs / 1000 + 1) + "s", "xdotool",
                             "search", "--sync", "--class", "xterm", "windowfocus", "--sync"},
                            nullptr, env) == 0;
    }
    std::this_thread::sleep_for(300ms);
    return focused;
}

std::string TerminalWindow::text() const {
    std::ifstream in(file_);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TerminalWindow::waitForLines(int lines, int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string now = text();
    while (std::count(now.begin(), now.end(), '\n') < lines && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        now = text();
    }
    return now;
}

const char* windowName(WindowKind kind) {
    switch (kind) {
    case WindowKind::gtkText:
        return "GtkTextView";
    case WindowKind::gtkEntry:
        return "GtkEntry";
    case WindowKind::gtkPassword:
        return "GtkPasswordEntry";
    case WindowKind::qtNormal:
        return "QLineEdit";
    case WindowKind::qtPassword:
        return "QtPasswordLineEdit";
    case WindowKind::foot:
        return "Foot";
    case WindowKind::xterm:
        return "XtermOnXwayland";
    }
    return "";
}

AnyWindow::AnyWindow(SwaySession& sway, WindowKind kind) {
    switch (kind) {
    case WindowKind::gtkText:
    case WindowKind::gtkEntry:
    case WindowKind::gtkPassword: {
        const char* field = kind == WindowKind::gtkText    ? "text"
                            : kind == WindowKind::gtkEntry ? "entry"
                                                           : "password";
        toolkit_ = std::make_unique<ToolkitWindow>(sway, Toolkit::gtk, field);
        break;
    }
    case WindowKind::qtNormal:
    case WindowKind::qtPassword:
        toolkit_ = std::make_unique<ToolkitWindow>(
            sway, Toolkit::qt, kind == WindowKind::qtNormal ? "normal" : "password");
        break;
    case WindowKind::foot:
        terminal_ = std::make_unique<TerminalWindow>(sway);
        break;
    case WindowKind::xterm: {
        const std::string display = sway.startXwayland();
        if (display.empty()) {
            return;
        }
        terminal_ = std::make_unique<TerminalWindow>(sway, display);
        break;
    }
    }
    ready_ = toolkit_ ? toolkit_->started() && toolkit_->waitForFocus()
                      : terminal_ && terminal_->waitForFocus();
}

std::string AnyWindow::typedText(WaylandTypist& typist) {
    if (toolkit_) {
        toolkit_->settle();
        return toolkit_->text();
    }
    std::this_thread::sleep_for(300ms); // lets a replacement finish before the line ends
    typist.tap("Return");
    std::string text = terminal_->waitForLines(1);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

} // namespace qz::testing
