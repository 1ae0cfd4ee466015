#pragma once

// Owning handles for the Wayland objects of the input method's connection: each is
// destroyed with its own request, the connection last.

#include "input-method-unstable-v2-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <memory>
#include <wayland-client.h>

namespace qz::platform::wayland {

struct WlDisplayDeleter {
    void operator()(wl_display* p) const { wl_display_disconnect(p); }
};
using WlDisplayPtr = std::unique_ptr<wl_display, WlDisplayDeleter>;
struct WlRegistryDeleter {
    void operator()(wl_registry* p) const { wl_registry_destroy(p); }
};
using WlRegistryPtr = std::unique_ptr<wl_registry, WlRegistryDeleter>;
struct WlSeatDeleter {
    void operator()(wl_seat* p) const { wl_seat_destroy(p); }
};
using WlSeatPtr = std::unique_ptr<wl_seat, WlSeatDeleter>;
struct ImManagerDeleter {
    void operator()(zwp_input_method_manager_v2* p) const {
        zwp_input_method_manager_v2_destroy(p);
    }
};
using ImManagerPtr = std::unique_ptr<zwp_input_method_manager_v2, ImManagerDeleter>;
struct InputMethodDeleter {
    void operator()(zwp_input_method_v2* p) const { zwp_input_method_v2_destroy(p); }
};
using InputMethodPtr = std::unique_ptr<zwp_input_method_v2, InputMethodDeleter>;
struct KeyboardGrabDeleter {
    void operator()(zwp_input_method_keyboard_grab_v2* p) const {
        zwp_input_method_keyboard_grab_v2_release(p);
    }
};
using KeyboardGrabPtr = std::unique_ptr<zwp_input_method_keyboard_grab_v2, KeyboardGrabDeleter>;
struct VkManagerDeleter {
    void operator()(zwp_virtual_keyboard_manager_v1* p) const {
        zwp_virtual_keyboard_manager_v1_destroy(p);
    }
};
using VkManagerPtr = std::unique_ptr<zwp_virtual_keyboard_manager_v1, VkManagerDeleter>;
struct VirtualKeyboardDeleter {
    void operator()(zwp_virtual_keyboard_v1* p) const { zwp_virtual_keyboard_v1_destroy(p); }
};
using VirtualKeyboardPtr = std::unique_ptr<zwp_virtual_keyboard_v1, VirtualKeyboardDeleter>;

} // namespace qz::platform::wayland
