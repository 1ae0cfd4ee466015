#pragma once

// Dead keys and compose sequences: the locale's compose table (with en_US.UTF-8
// as the fallback for the C locale) and the spacing character of each dead key
// for when no table can be loaded.

#include "platform/x11/XkbHandles.h"

#include <cstdint>
#include <string>

namespace qz::platform::x11 {

bool isDeadKeysym(xkb_keysym_t keysym);
// "´" for dead_acute and so on; empty for keysyms without one.
std::string spacingTextOfDeadKey(xkb_keysym_t keysym);
// The compose table of the process locale; nullptr when none loads.
XkbComposeTablePtr loadComposeTable(xkb_context* context);

} // namespace qz::platform::x11
