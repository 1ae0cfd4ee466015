#pragma once

// The test's side of the Wayland typist (helpers/WaylandTypist.cpp): a virtual
// keyboard with the real us,ru keymap pressing physical keys by position. It
// never touches the layout; the user switches it through the compositor.

#include "integration/Typist.h"
#include "wayland/bed/SwaySession.h"

#include <initializer_list>
#include <string>

namespace qz::testing {

class WaylandTypist {
  public:
    explicit WaylandTypist(SwaySession& sway);
    ~WaylandTypist();
    WaylandTypist(const WaylandTypist&) = delete;
    WaylandTypist& operator=(const WaylandTypist&) = delete;

    bool ok() const { return pid_ > 0; }

    // The keys that type usText on a US keyboard, one after another with a pause.
    void typeKeys(const std::string& usText, int pauseMs = 40);
    // usText at keysPerSecond with Space rollover (typingSchedule).
    void typeAt(const std::string& usText, double keysPerSecond);
    void send(const TimedKey& key);
    // Named keys as in Typist: "space", "Return", "Tab", "Escape", "BackSpace", "Left",
    // "Shift_L", "Control_L", "Alt_L", or one US character.
    void tap(const std::string& keyName, int pauseMs = 40);
    void key(const std::string& keyName, bool down);
    void chord(std::initializer_list<const char*> keyNames, int pauseMs = 40);
    // Waits until the compositor has taken every key sent so far.
    bool sync();

  private:
    void key(unsigned evdevCode, bool down);

    SwaySession& sway_;
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

} // namespace qz::testing
