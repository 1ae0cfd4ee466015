#pragma once

// The main thread's connection to the X server, shared by the input hook and the
// input sources: it opens (and after a lost server, reopens) the connection,
// tracks the keyboard's XKB keymap and state from the server's events, and hands
// every other event to its listeners. MainQueue::watchReadable on the
// connection drives it; nothing here blocks for long.

#include "platform/Lifetime.h"
#include "platform/MainQueue.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11SessionListener.h"
#include "platform/x11/XkbHandles.h"
#include "platform/x11/XkbRulesNames.h"
#include "platform/x11/XkbServerKeymap.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qz::platform::x11 {

class X11Session {
  public:
    // An empty display name means $DISPLAY.
    explicit X11Session(platform::MainQueue& mainQueue, std::string displayName = {});
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    // Connects unless connected; after a failure, tries again at most once a second.
    bool connect();
    bool isConnected() const;
    // nullptr when not connected.
    Display* display() const;
    unsigned long root() const;

    void addListener(X11SessionListener* listener);
    void removeListener(X11SessionListener* listener);

    // The keymap and the keyboard state as of the events handled so far.
    const XkbKeymapPtr& keymap() const { return keymap_; }
    xkb_state* state() const { return state_.get(); }
    // Effective modifiers as X state bits.
    unsigned modifierState() const { return mods_; }
    unsigned lockedGroup() const { return lockedGroup_; }
    const std::optional<RulesNames>& rulesNames() const { return rulesNames_; }
    // Seconds before a held key starts repeating; none when autorepeat is off.
    std::optional<double> repeatDelay() const { return repeatDelay_; }

    // Handles events Xlib already read during a round trip made outside the event
    // handler (they would otherwise wait for the next data on the socket).
    void drainSoon();
    // From another thread: waits, at most the timeout, until the main thread has handled
    // every event this connection had read by now.
    void waitUntilHandled(double timeoutSeconds);
    platform::MainQueue& mainQueue() { return mainQueue_; }

  private:
    struct Masks {
        unsigned baseMods = 0, latchedMods = 0, lockedMods = 0;
        int baseGroup = 0, latchedGroup = 0, lockedGroup = 0;
    };

    void onReadable();
    void dispatch(XEvent& event);
    void handleXkbEvent(XEvent& event);
    void applyMasks(const Masks& masks, unsigned effectiveMods);
    bool reloadKeymap();
    void readRepeat();
    void teardownIfLost();
    template <typename F> void notify(F call);

    platform::MainQueue& mainQueue_;
    std::string displayName_;
    std::unique_ptr<X11Display> display_;
    std::unique_ptr<platform::FdWatch> watch_;
    XkbServerKeymap serverKeymap_;
    XkbKeymapPtr keymap_;
    std::string keymapFingerprint_; // of the mapping keymap_ was made from
    XkbStatePtr state_;
    Masks masks_;
    unsigned mods_ = 0;
    unsigned lockedGroup_ = 0;
    std::optional<RulesNames> rulesNames_;
    std::optional<double> repeatDelay_;
    int xkbEventBase_ = -1;
    std::optional<std::chrono::steady_clock::time_point> lastFailure_;
    bool drainPosted_ = false;
    std::vector<X11SessionListener*> listeners_;
    platform::LifetimeToken lifetime_;
};

} // namespace qz::platform::x11
