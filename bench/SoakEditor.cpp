#include "SoakEditor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qz::bench {
namespace {

std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

} // namespace

SoakEditor::SoakEditor(testing::XvfbSession& x, std::string name, std::vector<std::string> argv,
                       std::vector<std::string> env, int left, int top, int width, int height)
    : x_(x), name_(std::move(name)), left_(left), top_(top), width_(width), height_(height) {
    for (const int v : {left, top, width, height}) {
        argv.push_back(std::to_string(v));
    }
    pid_ = x_.spawnCapturing(argv, env, &fd_);
    if (fd_ >= 0) {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
}

SoakEditor::~SoakEditor() {
    if (pid_ > 0) {
        x_.end(pid_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool SoakEditor::read() {
    if (fd_ < 0) {
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n == 0) {
            return false;
        }
        if (n < 0) {
            return true; // nothing more for now
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            handle(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
    }
}

void SoakEditor::handle(const std::string& line) {
    if (line == "READY") {
        ready_ = true;
    } else if (line.starts_with("FOCUS ")) {
        focused_ = line == "FOCUS 1";
    } else if (line.starts_with("TEXT ")) {
        const auto space = line.find(' ', 5);
        const long long ns = std::stoll(line.substr(5, space - 5));
        text_ = space == std::string::npos ? "" : fromHex(line.substr(space + 1));
        // CLOCK_MONOTONIC, the steady clock's own.
        history_.push_back({Clock::time_point(std::chrono::nanoseconds(ns)), text_});
    }
}

bool SoakEditor::locate(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return false;
    }
    const Window root = DefaultRootWindow(d);
    const auto property = [&](Window w, const char* name, Atom type,
                              std::vector<unsigned long>& out) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        out.clear();
        if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &actual,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            out.assign(values, values + count);
        }
        if (data != nullptr) {
            XFree(data);
        }
    };
    std::vector<unsigned long> clients;
    std::vector<unsigned long> pid;
    property(root, "_NET_CLIENT_LIST", XA_WINDOW, clients);
    bool found = false;
    for (const unsigned long w : clients) {
        property(w, "_NET_WM_PID", XA_CARDINAL, pid);
        XWindowAttributes a{};
        Window child = 0;
        if (pid.size() == 1 && static_cast<pid_t>(pid[0]) == pid_ &&
            XGetWindowAttributes(d, w, &a) != 0 &&
            XTranslateCoordinates(d, w, root, 0, 0, &left_, &top_, &child) != 0) {
            width_ = a.width;
            height_ = a.height;
            found = true;
        }
    }
    XCloseDisplay(d);
    return found;
}

void SoakEditor::clear() {
    if (pid_ > 0) {
        ::kill(pid_, SIGUSR1);
    }
}

void pumpEditors(const std::vector<SoakEditor*>& editors, int timeoutMs) {
    std::vector<pollfd> fds;
    for (const auto* e : editors) {
        fds.push_back({e->fd(), POLLIN, 0});
    }
    ::poll(fds.data(), fds.size(), timeoutMs);
    for (auto* e : editors) {
        e->read();
    }
}

} // namespace qz::bench
