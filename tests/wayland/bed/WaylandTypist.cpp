#include "wayland/bed/WaylandTypist.h"

#include <chrono>
#include <csignal>
#include <linux/input-event-codes.h>
#include <map>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace qz::testing {
namespace {

// X keycodes are evdev codes + 8.
constexpr unsigned kXOffset = 8;

unsigned namedKey(const std::string& name) {
    static const std::map<std::string, unsigned> keys = {
        {"space", KEY_SPACE},       {"Return", KEY_ENTER},        {"Tab", KEY_TAB},
        {"Escape", KEY_ESC},        {"BackSpace", KEY_BACKSPACE}, {"Left", KEY_LEFT},
        {"Shift_L", KEY_LEFTSHIFT}, {"Shift_R", KEY_RIGHTSHIFT},  {"Control_L", KEY_LEFTCTRL},
        {"Alt_L", KEY_LEFTALT},     {"Super_L", KEY_LEFTMETA},
    };
    const auto it = keys.find(name);
    return it == keys.end() ? 0 : it->second;
}

// Reads one line from fd, waiting up to timeoutMs.
std::string readLine(int fd, int timeoutMs) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        if (::read(fd, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return line;
}

} // namespace

WaylandTypist::WaylandTypist(SwaySession& sway) : sway_(sway) {
    ::signal(SIGPIPE, SIG_IGN); // a typist that died is seen as not ok, not as a crash
    pid_ = sway_.spawn({QZ_WL_TYPIST}, {}, &out_, &in_);
    if (pid_ > 0 && readLine(out_, 10000) != "READY") {
        sway_.end(pid_);
        pid_ = -1;
    }
}

WaylandTypist::~WaylandTypist() {
    if (in_ >= 0) {
        ::close(in_);
    }
    if (out_ >= 0) {
        ::close(out_);
    }
    sway_.end(pid_);
}

void WaylandTypist::key(unsigned evdevCode, bool down) {
    if (pid_ <= 0 || evdevCode == 0) {
        return;
    }
    const std::string line = (down ? "d " : "u ") + std::to_string(evdevCode) + "\n";
    [[maybe_unused]] const ssize_t n = ::write(in_, line.data(), line.size());
}

void WaylandTypist::send(const TimedKey& key) {
    this->key(key.keycode - kXOffset, key.press);
}

void WaylandTypist::typeKeys(const std::string& usText, int pauseMs) {
    for (const char c : usText) {
        // The schedule of one character knows its key and whether Shift goes with it.
        for (const auto& e : typingSchedule(std::string(1, c), 1000)) {
            send(e);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

void WaylandTypist::typeAt(const std::string& usText, double keysPerSecond) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& e : typingSchedule(usText, keysPerSecond)) {
        std::this_thread::sleep_until(start + std::chrono::duration<double, std::milli>(e.atMs));
        send(e);
    }
}

void WaylandTypist::key(const std::string& keyName, bool down) {
    if (keyName.size() == 1) {
        for (const auto& e : typingSchedule(keyName, 1000)) {
            if (e.press == down && e.key != '\0') {
                send(e);
            }
        }
        return;
    }
    key(namedKey(keyName), down);
}

void WaylandTypist::tap(const std::string& keyName, int pauseMs) {
    if (keyName.size() == 1) {
        typeKeys(keyName, pauseMs);
        return;
    }
    key(namedKey(keyName), true);
    key(namedKey(keyName), false);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

void WaylandTypist::chord(std::initializer_list<const char*> keyNames, int pauseMs) {
    for (const char* name : keyNames) {
        key(std::string(name), true);
    }
    for (auto it = std::rbegin(keyNames); it != std::rend(keyNames); ++it) {
        key(std::string(*it), false);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

bool WaylandTypist::sync() {
    if (pid_ <= 0 || ::write(in_, "s\n", 2) != 2) {
        return false;
    }
    return readLine(out_, 5000) == "ok";
}

} // namespace qz::testing
