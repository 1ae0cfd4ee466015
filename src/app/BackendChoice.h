#pragma once

// Which desktop backend the program runs on, from the session's variables and what the
// Wayland compositor offers, and what it says about the windows it cannot reach. No Qt.

#include "platform/wayland/WaylandDesktop.h"
#include "ui/SettingsRules.h"

#include <string>

namespace qz::app {

// The session as its environment describes it.
struct SessionFacts {
    std::string waylandDisplay; // $WAYLAND_DISPLAY
    std::string x11Display;     // $DISPLAY
    std::string sessionType;    // $XDG_SESSION_TYPE
    std::string currentDesktop; // $XDG_CURRENT_DESKTOP, e.g. "GNOME", "KDE", "sway"
    // $WAYLAND_SOCKET: KWin started us as its input method and handed us this connection.
    std::string waylandSocket;

    static SessionFacts fromEnvironment();
};

enum class Backend {
    wayland, // the compositor's input method: every window
    kwin,    // KWin's input method (KWin started us): every window
    x11,     // the X display: all of an X11 session, only XWayland windows on Wayland
    none,    // nothing to work with
};

struct BackendChoice {
    Backend backend = Backend::none;
    // The permission card's facts while this backend runs; limit none = nothing to say.
    ui::InputAccessProblem problem;
    // Said once in the log (and on stderr when backend is none); empty when all is well.
    std::string message;
    // Backend::kwin: the connection KWin handed us (takeWaylandSocket()).
    int inputMethodSocket = -1;
};

// Takes the connection KWin handed us out of the environment (the windows' own Wayland
// connection must not adopt it): its descriptor, or -1 without a valid $WAYLAND_SOCKET.
int takeWaylandSocket();

// Decided before any backend is opened; offer is probeWayland()'s answer (ignored
// without $WAYLAND_DISPLAY).
BackendChoice chooseBackend(const SessionFacts& session,
                            const platform::wayland::WaylandOffer& offer);

// The compositor offered an input method but opening it failed (reason from
// openWaylandDesktop): X11 for the XWayland windows when there is a display, else none.
BackendChoice afterWaylandFailure(const SessionFacts& session, const std::string& reason);

// What the permission card explains while this backend runs; hookRunning is the input
// hook's state, sessionType $XDG_SESSION_TYPE. The X11 extensions are the caller's to add.
ui::InputAccessProblem accessProblem(const BackendChoice& choice, bool hookRunning,
                                     const std::string& sessionType);

// The Qt platform of the program's windows: X11 (XWayland on Wayland) whenever there is a
// display, so the indicator can stay on top without taking the focus and the panel can go
// next to the icon; "wayland" only on a Wayland session without X11. The X11 backend
// needs Qt on its own display.
const char* uiPlatform(const SessionFacts& session);

} // namespace qz::app
