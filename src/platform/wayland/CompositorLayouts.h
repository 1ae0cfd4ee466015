#pragma once

// Switches the keyboard layout through the compositor's own control socket: on
// Wayland no client may change the group of another client's keyboard, so the
// input method asks the compositor (sway, Hyprland, niri) to do it for every keyboard.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qz::platform::wayland {

class CompositorLayouts {
  public:
    virtual ~CompositorLayouts() = default;
    // The compositor's name for the log ("sway").
    virtual std::string_view name() const = 0;
    // Makes layout `index` (0-based, the keymap's group) active on every keyboard; true
    // only when the compositor confirmed it within the adapter's time bound.
    virtual bool switchTo(unsigned index) = 0;
};

// The time a switch may take on the main thread before it counts as failed.
inline constexpr std::chrono::milliseconds compositorReplyTimeout{40};

// Reads an environment variable; none when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
EnvironmentLookup processEnvironment();

// The adapter for the compositor the environment names ($SWAYSOCK, $HYPRLAND_INSTANCE_SIGNATURE,
// $NIRI_SOCKET) whose socket exists; nullptr when there is none (a variable left over
// from another session names a socket that is gone).
std::unique_ptr<CompositorLayouts>
compositorLayoutsFrom(const EnvironmentLookup& environment,
                      std::chrono::milliseconds timeout = compositorReplyTimeout);

} // namespace qz::platform::wayland
