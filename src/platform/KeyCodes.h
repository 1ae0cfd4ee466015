#pragma once

#include <cstdint>

// The engine's key vocabulary: the virtual key codes and modifier masks of the
// original design. Backends translate their native events into these.
namespace qz::platform {

using KeyCode = std::uint16_t;
using ModifierFlags = std::uint64_t;

namespace Key {
constexpr KeyCode a = 0;
constexpr KeyCode c = 8;
constexpr KeyCode isoExtra = 10; // the key left of Z on ISO keyboards
constexpr KeyCode r = 15;
constexpr KeyCode l = 37;
constexpr KeyCode returnKey = 36;
constexpr KeyCode tab = 48;
constexpr KeyCode space = 49;
constexpr KeyCode deleteBackward = 51;
constexpr KeyCode escape = 53;
constexpr KeyCode leftShift = 56;
constexpr KeyCode rightShift = 60;
constexpr KeyCode keypadEnter = 76;
constexpr KeyCode home = 115;
constexpr KeyCode pageUp = 116;
constexpr KeyCode forwardDelete = 117;
constexpr KeyCode end = 119;
constexpr KeyCode pageDown = 121;
constexpr KeyCode left = 123;
constexpr KeyCode right = 124;
constexpr KeyCode down = 125;
constexpr KeyCode up = 126;
} // namespace Key

namespace Modifier {
constexpr ModifierFlags shift = 0x20000;
constexpr ModifierFlags control = 0x40000;
constexpr ModifierFlags alt = 0x80000;    // Alt (Mod1)
constexpr ModifierFlags super = 0x100000; // Super (Mod4)
} // namespace Modifier

} // namespace qz::platform
