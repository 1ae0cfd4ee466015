/*
 * Turns US text and key names into X keycodes and plays them as XTest key events. Text is looked
 * up in one table of key positions, so the active layout decides what the application receives.
 * Typing goes either key by key with fixed pauses or along a schedule computed beforehand and sent
 * against the clock. Keys and clicks use one connection and the layout group another, and the two
 * are the same connection when only one display is involved.
 */
#include "integration/Typist.h"

#include "platform/x11/XKeycodes.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <chrono>
#include <map>
#include <string_view>
#include <thread>

namespace qz::testing {
namespace {

// US key positions as X keycodes and whether Shift is needed.
struct Position {
    unsigned keycode;
    bool shift;
};

const std::map<char, Position>& usPositions() {
    static const std::map<char, Position> positions = [] {
        // What the main block's character keys type on a US keyboard, in their order.
        constexpr std::string_view plain = "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./";
        constexpr std::string_view shifted = "~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?";
        // One index names the same key in all three lists: index 1 is '1', '!' and the second
        // entry of characterKeys. The assertions catch a missing character but not a swapped pair.
        static_assert(plain.size() == platform::characterKeys.size());
        static_assert(shifted.size() == platform::characterKeys.size());
        std::map<char, Position> p;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const unsigned keycode = platform::x11::xKeycode(platform::characterKeys[i]);
            p[plain[i]] = {keycode, false};
            p[shifted[i]] = {keycode, true};
        }
        p[' '] = {platform::x11::xKeycode(KEY_SPACE), false};
        return p;
    }();
    return positions;
}

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

constexpr unsigned kShiftKeycode = platform::x11::xKeycode(KEY_LEFTSHIFT);

} // namespace

std::vector<TimedKey> typingSchedule(const std::string& usKeys, double keysPerSecond) {
    const double interval = 1000.0 / keysPerSecond;
    std::vector<TimedKey> events;
    std::vector<Position> keys;
    std::string chars;
    // Characters without a US position are dropped first, so they take no time slot and the
    // neighbour checks below see the keys really pressed.
    for (const char c : usKeys) {
        const auto it = usPositions().find(c);
        if (it != usPositions().end()) {
            keys.push_back(it->second);
            chars += c;
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // At 10 keys per second the interval is 100 ms, and "a b" gives a from 0 to 60, Space from
        // 100 to 250 and b from 200 to 260. The rate must be above zero.
        const double at = static_cast<double>(i) * interval;
        const unsigned code = keys[i].keycode;
        // Space stays down until after the next key's press.
        const double held = chars[i] == ' ' ? 1.5 * interval : 0.6 * interval;
        // Shift is held across a run of shifted keys. For "ABc" at 10 keys per second it goes down
        // at -30 ms and up at 180, after B's release at 160 and before c at 200.
        if (keys[i].shift && (i == 0 || !keys[i - 1].shift)) {
            events.push_back({at - 0.3 * interval, kShiftKeycode, true, '\0'});
        }
        events.push_back({at, code, true, chars[i]});
        events.push_back({at + held, code, false, chars[i]});
        if (keys[i].shift && (i + 1 == keys.size() || !keys[i + 1].shift)) {
            events.push_back({at + 0.8 * interval, kShiftKeycode, false, '\0'});
        }
    }
    // Events are built key by key, so a Space release lands before the next key's earlier press.
    // Sorting restores time order, and stability keeps equal times in the order they were added.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedKey& a, const TimedKey& b) { return a.atMs < b.atMs; });
    // A leading capital puts Shift at a negative time; moving everything by the first event makes
    // the run start at 0.
    const double start = events.empty() ? 0.0 : events.front().atMs;
    for (auto& e : events) {
        e.atMs -= start;
    }
    return events;
}

// The initializer of state_ reads keys_, so keys_ has to stay declared first in the class.
Typist::Typist(const std::string& keyboardDisplay, const std::string& display)
    : keys_(XOpenDisplay(keyboardDisplay.c_str())),
      state_(display.empty() || display == keyboardDisplay ? keys_
                                                           : XOpenDisplay(display.c_str())) {
    // XKB requests fail on a connection that has not asked for the extension.
    if (state_ != nullptr) {
        XkbUseExtension(state_, nullptr, nullptr);
    }
}

Typist::~Typist() {
    // A shared connection must be closed only once.
    if (state_ != nullptr && state_ != keys_) {
        XCloseDisplay(state_);
    }
    if (keys_ != nullptr) {
        XCloseDisplay(keys_);
    }
}

void Typist::key(unsigned keycode, bool down) {
    XTestFakeKeyEvent(keys_, keycode, down ? True : False, CurrentTime);
    // Without the flush the event could wait in Xlib's buffer through the caller's pause, and the
    // timing would be lost.
    XFlush(keys_);
}

void Typist::send(const TimedKey& key) {
    this->key(key.keycode, key.press);
}

void Typist::typeAt(const std::string& usText, double keysPerSecond) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& e : typingSchedule(usText, keysPerSecond)) {
        // Each wait is measured from the common start, so a late event does not delay all those
        // after it.
        std::this_thread::sleep_until(start + std::chrono::duration<double, std::milli>(e.atMs));
        send(e);
    }
}

void Typist::click(int x, int y) {
    XTestFakeMotionEvent(keys_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(keys_, 1, True, CurrentTime);
    XTestFakeButtonEvent(keys_, 1, False, CurrentTime);
    XFlush(keys_);
}

// A single character goes by its US position whatever the layout, and "A" gives the same keycode
// as "a" because Shift is not reported. Longer names are resolved through the server's keymap.
unsigned Typist::keycodeForName(const std::string& keyName) {
    if (keyName.size() == 1) {
        const auto it = usPositions().find(keyName[0]);
        return it == usPositions().end() ? 0 : it->second.keycode;
    }
    return XKeysymToKeycode(keys_, XStringToKeysym(keyName.c_str()));
}

void Typist::typeKeys(const std::string& usText, int pauseMs) {
    const unsigned shiftKey = keycodeForName("Shift_L");
    for (const char c : usText) {
        const auto it = usPositions().find(c);
        if (it == usPositions().end()) {
            continue;
        }
        // Shift is pressed and released around each character here, not held over a run as in
        // typingSchedule.
        if (it->second.shift) {
            key(shiftKey, true);
        }
        key(it->second.keycode, true);
        key(it->second.keycode, false);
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
    // Releasing in reverse keeps the modifier down around the key: Control_L down, a down, a up,
    // Control_L up.
    for (auto it = std::rbegin(keyNames); it != std::rend(keyNames); ++it) {
        key(keycodeForName(*it), false);
    }
    pause(pauseMs);
}

int Typist::group() {
    XkbStateRec state{};
    XkbGetState(state_, XkbUseCoreKbd, &state);
    return state.group;
}

void Typist::selectGroup(int group) {
    XkbLockGroup(state_, XkbUseCoreKbd, static_cast<unsigned>(group));
    // Waits until the server has handled the request. Keys may travel on another connection, and
    // could otherwise arrive before the group changes.
    XSync(state_, False);
}

} // namespace qz::testing
