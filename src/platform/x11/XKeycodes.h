#pragma once

// Where X meets the engine's vocabulary. An X keycode is the evdev code + 8 (the core
// protocol keeps 0-7 unused), and the low byte of an X key event's state is the XKB
// modifier mask; the group and button bits above it are no modifiers.

#include "platform/KeyCodes.h"

namespace qz::platform::x11 {

constexpr unsigned evdevToXKeycode = 8;
constexpr unsigned maxXKeycode = 255;

constexpr unsigned xKeycode(KeyCode key) {
    return key + evdevToXKeycode;
}

constexpr KeyCode keyCodeOf(unsigned xKeycode) {
    return static_cast<KeyCode>(xKeycode < evdevToXKeycode ? KEY_RESERVED
                                                           : xKeycode - evdevToXKeycode);
}

constexpr ModifierFlags modifierFlags(unsigned xState) {
    return xState & Modifier::all;
}

} // namespace qz::platform::x11
