#pragma once

// Whether a screen locker has the keyboard. The input method's grab still receives every
// key while a locker runs (sway 1.7 with swaylock 1.7.2, over the wlr input inhibitor):
// the password typed into the locker passes through us. What gives it away, measured on
// headless sway 1.7: the foreign-toplevel list shows no activated window from the moment
// swaylock maps its surface (every window's "activated" state is cleared then), and the
// window that had the keyboard is activated again ~50 ms after swaylock exits. sway IPC
// agrees (get_seats "focus": 0, no "focused" node in get_tree) but must be polled; the
// input method is deactivated too, which windows without text-input also cause; sway 1.7
// offers no ext-session-lock, and the inhibitor's global is there whether held or not.
//
// So "no application window is activated" is the signal. It also holds while a launcher
// or another keyboard-taking panel surface has the keyboard, or on an empty workspace:
// the keys go to no window's text then either, as a foreign grab means on X11. Without
// the protocol nothing is known and nothing is reported.

#include "platform/wayland/WaylandWorkspaceToplevels.h"

namespace qz::platform::wayland {

class SessionLock {
  public:
    explicit SessionLock(const ToplevelTracker& toplevels) : toplevels_(toplevels) {}
    // Cheap; from any thread.
    bool isLocked() const { return toplevels_.noneActivated(); }

  private:
    const ToplevelTracker& toplevels_;
};

} // namespace qz::platform::wayland
