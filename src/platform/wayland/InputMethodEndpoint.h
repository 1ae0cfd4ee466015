#pragma once

// Which input method protocol the program speaks, and over which connection.

namespace qz::platform::wayland {

enum class InputMethodProtocol {
    wlroots, // zwp_input_method_v2 + zwp_virtual_keyboard_v1 on $WAYLAND_DISPLAY
    kwin,    // zwp_input_method_v1 on the $WAYLAND_SOCKET KWin started us with
};

struct InputMethodEndpoint {
    InputMethodProtocol protocol = InputMethodProtocol::wlroots;
    int socketFd = -1; // the connection KWin handed us (kwin), adopted
};

} // namespace qz::platform::wayland
