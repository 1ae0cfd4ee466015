#pragma once

// The application in front on a wlroots compositor: the activated window of the
// foreign-toplevel list and its app_id. The id is what X11 reports for the same program
// where the toolkits agree (measured: a GTK application's id, a Qt program's executable
// name) but not everywhere: a GTK3 program without an application id reports its program
// name in lower case on Wayland ("zenity") and capitalised on X11 ("Zenity"). An XWayland
// window has no app_id; sway hands out its WM_CLASS class instead (not measured here).
// Unknown without the protocol.

#include "platform/Workspace.h"
#include "platform/wayland/WaylandWorkspaceToplevels.h"

namespace qz::platform::wayland {

class WaylandWorkspace final : public Workspace {
  public:
    explicit WaylandWorkspace(ToplevelTracker& toplevels) : toplevels_(toplevels) {}

    // The id also serves as the name: Wayland gives no other.
    std::optional<Application> frontmostApplication() override;
    // Also when another window of the same application is activated.
    Subscription observeActivation(std::function<void()> observer) override;

  private:
    ToplevelTracker& toplevels_;
};

} // namespace qz::platform::wayland
