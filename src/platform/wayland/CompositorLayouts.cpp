#include "platform/wayland/CompositorLayouts.h"

#include "platform/wayland/CompositorLayoutsSocket.h"
#include "platform/wayland/HyprlandIpc.h"
#include "platform/wayland/NiriIpc.h"
#include "platform/wayland/SwayIpc.h"

#include <cstdlib>

namespace qz::platform::wayland {

EnvironmentLookup processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    };
}

std::unique_ptr<CompositorLayouts> compositorLayoutsFrom(const EnvironmentLookup& environment,
                                                         std::chrono::milliseconds timeout) {
    if (const auto path = environment("SWAYSOCK"); path && isSocketAt(*path)) {
        return std::make_unique<SwayIpc>(*path, timeout);
    }
    if (const auto signature = environment("HYPRLAND_INSTANCE_SIGNATURE")) {
        if (const auto path = hyprlandSocketPath(*signature, environment("XDG_RUNTIME_DIR"))) {
            return std::make_unique<HyprlandIpc>(*path, timeout);
        }
    }
    if (const auto path = environment("NIRI_SOCKET"); path && isSocketAt(*path)) {
        return std::make_unique<NiriIpc>(*path, timeout);
    }
    return nullptr;
}

} // namespace qz::platform::wayland
