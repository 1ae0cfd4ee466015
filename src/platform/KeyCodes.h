#pragma once

#include <array>
#include <cstdint>
#include <linux/input-event-codes.h>

// The engine's key vocabulary is Linux's own. A key is its evdev code (KEY_SPACE, KEY_A ...),
// as the kernel reports it and X11 and Wayland pass it on (their keycodes are these + 8);
// modifiers are XKB modifier masks, the low byte of an X key event's state.
namespace qz::platform {

using KeyCode = std::uint16_t;
using ModifierFlags = std::uint32_t;

// The keys of the main block that type characters, row by row. KEY_102ND, the ISO key left
// of Z, is not among them: ANSI keyboards lack it.
// clang-format off
inline constexpr std::array<KeyCode, 47> characterKeys = {
    KEY_GRAVE, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0, KEY_MINUS,
        KEY_EQUAL,
    KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P, KEY_LEFTBRACE,
        KEY_RIGHTBRACE, KEY_BACKSLASH,
    KEY_A, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L, KEY_SEMICOLON, KEY_APOSTROPHE,
    KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M, KEY_COMMA, KEY_DOT, KEY_SLASH};
// clang-format on

namespace Modifier {
constexpr ModifierFlags shift = 1u << 0;
constexpr ModifierFlags lock = 1u << 1; // Caps Lock
constexpr ModifierFlags control = 1u << 2;
constexpr ModifierFlags alt = 1u << 3;   // Mod1
constexpr ModifierFlags super = 1u << 6; // Mod4
constexpr ModifierFlags altGr = 1u << 7; // Mod5, ISO Level 3: types characters, starts nothing
// The eight XKB core modifiers (Shift, Lock, Control, Mod1..Mod5).
constexpr ModifierFlags all = 0xFFu;
} // namespace Modifier

} // namespace qz::platform
