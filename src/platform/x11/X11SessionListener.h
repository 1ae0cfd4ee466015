#pragma once

// What the input connection reports to the parts that share it (the hook and the
// input sources), on the main thread.

typedef union _XEvent XEvent;

namespace qz::platform::x11 {

class X11SessionListener {
  public:
    virtual ~X11SessionListener() = default;
    // An event the session does not consume itself; a generic (XInput2) event has its
    // data loaded for the duration of the call.
    virtual void onEvent(XEvent& event) { (void)event; }
    // Connected, the first time or again after the server came back.
    virtual void onConnected() {}
    // The connection was lost; grabs and selections went with it.
    virtual void onDisconnected() {}
    // A keymap was loaded (after connecting, or because the server's changed).
    virtual void onKeymapReloaded() {}
    // The locked group (active layout) changed.
    virtual void onGroupChanged() {}
};

} // namespace qz::platform::x11
