#include "platform/wayland/WaylandWorkspace.h"

namespace qz::platform::wayland {

std::optional<Application> WaylandWorkspace::frontmostApplication() {
    auto id = toplevels_.activeAppId();
    if (!id) {
        return std::nullopt;
    }
    return Application{*id, *id};
}

Subscription WaylandWorkspace::observeActivation(std::function<void()> observer) {
    return toplevels_.observeActivation(std::move(observer));
}

} // namespace qz::platform::wayland
