#pragma once

// Grabs input devices in one round trip. Xlib's XIGrabDevice waits for each reply
// in turn; a desktop has a handful of physical keyboards and pointers (power
// buttons, hotkey pads, touchpads), and a round trip to a busy server took up to
// 5 ms in the end-to-end bed, all of it added to the replacement's latency.

#include "platform/x11/X11InputDevices.h"

#include <functional>
#include <span>
#include <vector>

typedef struct _XDisplay Display;

namespace qz::platform::x11 {

// Asynchronous XInput2 grabs on the display's own connection: keys and key releases
// of keyboards, buttons and motion of pointers, delivered relative to the window.
// Returns the ids the server granted. XInput2 must be set up on the display.
// sendAlongside queues more requests behind the grabs, answered in the same round trip.
std::vector<int> grabDevicesAtOnce(Display* display, unsigned long window,
                                   std::span<const InputDevice> devices,
                                   const std::function<void()>& sendAlongside = {});

} // namespace qz::platform::x11
