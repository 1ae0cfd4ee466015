#pragma once

// The compositor side of the input method: which protocol objects hold the keyboard and
// where the keys we pass on and type go. The connection's thread owns and drives it;
// the front reports the protocol's events back to the connection.

#include "platform/wayland/InputMethodEndpoint.h"
#include "platform/wayland/KeyPipeline.h"

#include <cstdint>
#include <memory>
#include <string>
#include <wayland-client.h>

namespace qz::platform::wayland {

class InputMethodFront {
  public:
    virtual ~InputMethodFront() = default;
    // Binds the protocol's objects on display; false with a reason.
    virtual bool open(wl_display* display, std::string& error) = 0;
    // The grab sent a keymap unlike the last one (fd stays the caller's).
    virtual void keymapChanged(std::uint32_t format, int fd, std::uint32_t size) = 0;
    // timeMs 0: a key of our own, stamped now.
    virtual void sendKey(std::uint32_t key, bool down, std::uint32_t timeMs) = 0;
    virtual void sendModifiers(const ModifierState& state) = 0;
};

} // namespace qz::platform::wayland
