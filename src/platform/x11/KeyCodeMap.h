#pragma once

// The engine speaks macOS virtual key codes and flag masks; X speaks keycodes
// (evdev code + 8) and modifier state bits. This is the one translation table.

#include "platform/KeyCodes.h"

#include <array>
#include <optional>

namespace qz::platform::x11 {

namespace KeyCodeMap {

// Keys without a macOS position are reported as this base + the X keycode, so
// they never collide with a code the engine gives a meaning to.
constexpr KeyCode unmappedBase = 0x1000;

// The X keycode of a macOS key position; none for positions X has no key for.
std::optional<unsigned> xKeycode(KeyCode macKeyCode);
// The macOS key position of an X keycode; none for keys without one.
std::optional<KeyCode> macKeyCode(unsigned xKeycode);
// macKeyCode, or unmappedBase + xKeycode.
KeyCode macKeyCodeOrUnmapped(unsigned xKeycode);

// Shift, Control, Mod1 (Alt) and Mod4 (Super) of an X modifier state as the
// engine's Shift, Control, Option and Command; Lock, NumLock and the rest are ignored.
ModifierFlags flagsFromState(unsigned xState);
// The inverse for the four mapped modifiers.
unsigned stateFromFlags(ModifierFlags flags);

// The X keycodes of the 26 Latin letter positions (A..Z on a US keyboard).
const std::array<unsigned, 26>& letterKeycodes();

} // namespace KeyCodeMap

} // namespace qz::platform::x11
