#pragma once

// Raw events do not report the server's autorepeat: a held key types many
// characters but shows one press. When the last pressed key is held past the
// repeat delay, the guard calls back once, so the hook can tell the engine that
// text it did not see reached the application. A timer catches the key while it is
// held; the press-to-release time (server clock) catches a late timer.
// Some servers (Xnest, remote sessions) pass each repeat on as a release and a
// press of the same key at the same moment: no finger re-presses that fast, so
// such a pair is a repeat too, whatever the timer saw.

#include "platform/MainQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qz::platform::x11 {

class AutorepeatGuard {
  public:
    AutorepeatGuard(platform::MainQueue& mainQueue, std::function<void()> onHeld);
    ~AutorepeatGuard();

    // A press of a key; repeatDelay is none when this key does not repeat.
    void pressed(unsigned keycode, std::uint64_t serverTimeMs, std::optional<double> repeatDelay);
    // physical: from a keyboard device; XTest clients (scripts, remote desktops) may well
    // press a key again at once, so only a keyboard's release and press pair up as a repeat.
    void released(unsigned keycode, std::uint64_t serverTimeMs, bool physical = true);
    void reset();

  private:
    struct Held {
        unsigned keycode;
        std::uint64_t pressedAtMs;
        double delay;
        bool reported;
    };
    void report();

    struct Release {
        unsigned keycode;
        std::uint64_t atMs;
    };

    platform::MainQueue& mainQueue_;
    std::function<void()> onHeld_;
    std::optional<Held> held_;
    std::optional<Release> lastRelease_;
    std::shared_ptr<platform::ScheduledTask> timer_;
};

} // namespace qz::platform::x11
