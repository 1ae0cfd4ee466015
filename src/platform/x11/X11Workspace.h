#pragma once

// The frontmost application of the X session: the window manager's active window
// (_NET_ACTIVE_WINDOW), or the focused window when there is no window manager.
// Owns its own X connection, watched on the main thread; use it from the main thread.

#include "platform/MainQueue.h"
#include "platform/Workspace.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qz::platform::x11 {

class X11Workspace final : public Workspace {
  public:
    // displayName "" = $DISPLAY.
    explicit X11Workspace(MainQueue& mainQueue, const std::string& displayName = {});
    ~X11Workspace() override;
    X11Workspace(const X11Workspace&) = delete;
    X11Workspace& operator=(const X11Workspace&) = delete;

    bool isConnected() const;

    std::optional<Application> frontmostApplication() override;
    // Also called when another window of the same application becomes active: the text
    // being typed belongs to one window. Needs a window manager.
    Subscription observeActivation(std::function<void()> observer) override;

  private:
    class State; // keeps Xlib's macros out of this header
    std::unique_ptr<State> state_;
};

} // namespace qz::platform::x11
