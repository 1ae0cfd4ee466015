#include "integration/Typist.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <map>
#include <thread>

namespace qz::testing {
namespace {

// US key positions as evdev codes (X keycode = evdev + 8) and whether Shift is needed.
struct Position {
    unsigned evdev;
    bool shift;
};

const std::map<char, Position>& usPositions() {
    static const std::map<char, Position> positions = [] {
        std::map<char, Position> p;
        const char* rows[] = {"`1234567890-=", "qwertyuiop[]\\", "asdfghjkl;'", "zxcvbnm,./"};
        const char* shifted[] = {"~!@#$%^&*()_+", "QWERTYUIOP{}|", "ASDFGHJKL:\"", "ZXCVBNM<>?"};
        const unsigned starts[] = {41, 16, 30, 44};
        for (int r = 0; r < 4; ++r) {
            for (unsigned i = 0; rows[r][i] != '\0'; ++i) {
                // The number row starts with the grave key (41), then 2..13.
                const unsigned code = r == 0 ? (i == 0 ? 41u : 1u + i) : starts[r] + i;
                const unsigned fixed = (r == 1 && i == 12) ? 43u : code; // backslash
                p[rows[r][i]] = {fixed, false};
                p[shifted[r][i]] = {fixed, true};
            }
        }
        p[' '] = {57, false};
        return p;
    }();
    return positions;
}

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

Typist::Typist(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

Typist::~Typist() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void Typist::key(unsigned keycode, bool down) {
    XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime);
    XFlush(display_);
}

unsigned Typist::keycodeForName(const std::string& keyName) {
    if (keyName.size() == 1) {
        const auto it = usPositions().find(keyName[0]);
        return it == usPositions().end() ? 0 : it->second.evdev + 8;
    }
    return XKeysymToKeycode(display_, XStringToKeysym(keyName.c_str()));
}

void Typist::typeKeys(const std::string& usText, int pauseMs) {
    const unsigned shiftKey = keycodeForName("Shift_L");
    for (const char c : usText) {
        const auto it = usPositions().find(c);
        if (it == usPositions().end()) {
            continue;
        }
        if (it->second.shift) {
            key(shiftKey, true);
        }
        key(it->second.evdev + 8, true);
        key(it->second.evdev + 8, false);
        if (it->second.shift) {
            key(shiftKey, false);
        }
        pause(pauseMs);
    }
}

void Typist::tap(const std::string& keyName, int pauseMs) {
    const unsigned code = keycodeForName(keyName);
    key(code, true);
    key(code, false);
    pause(pauseMs);
}

void Typist::key(const std::string& keyName, bool down) {
    key(keycodeForName(keyName), down);
}

void Typist::hold(const std::string& usCharacter, int milliseconds) {
    const unsigned code = keycodeForName(usCharacter);
    key(code, true);
    pause(milliseconds);
    key(code, false);
    pause(40);
}

void Typist::chord(std::initializer_list<const char*> keyNames, int pauseMs) {
    for (const char* name : keyNames) {
        key(keycodeForName(name), true);
    }
    for (auto it = std::rbegin(keyNames); it != std::rend(keyNames); ++it) {
        key(keycodeForName(*it), false);
    }
    pause(pauseMs);
}

int Typist::group() {
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    return state.group;
}

void Typist::selectGroup(int group) {
    XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(group));
    XSync(display_, False);
}

} // namespace qz::testing
