#pragma once

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MainQueue.h"
#include "platform/wayland/InputMethodEndpoint.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qz::platform::wayland {

// What the compositor of $WAYLAND_DISPLAY offers an ordinary client.
struct WaylandOffer {
    bool connected = false;           // a Wayland display could be opened
    bool inputMethod = false;         // zwp_input_method_manager_v2
    bool virtualKeyboard = false;     // zwp_virtual_keyboard_manager_v1
    std::vector<std::string> globals; // every interface name the registry listed

    bool suitsInputMethodBackend() const { return inputMethod && virtualKeyboard; }
};

// One round trip to the compositor; connected is false without $WAYLAND_DISPLAY.
WaylandOffer probeWayland();

// Connects as the seat's input method and builds the services; nullptr with a reason
// when the compositor offers no input method or another one holds the seat.
// onCompositorLost is called once, on the input method's thread, if the compositor goes
// away later. endpoint: KWin's input method connection when KWin started us.
std::unique_ptr<Desktop> openWaylandDesktop(MainQueue& mainQueue, Clock& clock,
                                            const std::filesystem::path& resourcesDir,
                                            std::string& error,
                                            std::function<void()> onCompositorLost = {},
                                            InputMethodEndpoint endpoint = {});

} // namespace qz::platform::wayland
