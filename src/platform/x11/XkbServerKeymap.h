#pragma once

// The server's current keymap through xkbcommon-x11, which speaks XCB: a small
// XCB connection of its own, opened on first use and again after a failure.
// When it cannot be had, the keymap is compiled from the rules names the server
// publishes. Used by one thread.

#include "platform/x11/XkbHandles.h"
#include "platform/x11/XkbRulesNames.h"

#include <memory>
#include <optional>
#include <string>

struct xcb_connection_t;
typedef struct _XDisplay Display;

namespace qz::platform::x11 {

class XkbServerKeymap {
  public:
    XkbServerKeymap();
    ~XkbServerKeymap();
    XkbServerKeymap(const XkbServerKeymap&) = delete;
    XkbServerKeymap& operator=(const XkbServerKeymap&) = delete;

    // The keymap of the core keyboard of the display's server, plus the rules names
    // (for layout identifiers and the model); keymap nullptr when neither way works.
    struct Fetched {
        XkbKeymapPtr keymap;
        std::optional<RulesNames> names;
    };
    Fetched fetch(Display* display);

    // A quick summary of the core keyboard's mapping: the keysyms of every key as the core
    // protocol shows them (both groups), the modifier map and the rules names. The server
    // announces a switch between keyboards as a new keyboard; when they share one keymap the
    // summary stays the same, and the slow fetch can be skipped. Empty when not readable.
    static std::string fingerprint(Display* display);

    xkb_context* context() const { return context_.get(); }

  private:
    XkbKeymapPtr fetchOverXcb(const std::string& displayName);
    void disconnect();

    XkbContextPtr context_;
    xcb_connection_t* connection_ = nullptr;
    std::string connectedTo_;
    int deviceId_ = -1;
};

} // namespace qz::platform::x11
