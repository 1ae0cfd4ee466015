#include "platform/wayland/HyprlandIpc.h"

#include "platform/wayland/CompositorLayoutsSocket.h"

namespace qz::platform::wayland {

HyprlandIpc::HyprlandIpc(std::string socketPath, std::chrono::milliseconds timeout)
    : socketPath_(std::move(socketPath)), timeout_(timeout) {}

bool HyprlandIpc::switchTo(unsigned index) {
    const std::string request = "switchxkblayout all " + std::to_string(index);
    // Hyprland closes the socket after its answer; "ok" is the whole of a success.
    const auto reply = exchangeOverSocket(
        socketPath_, request, [](std::string_view) { return false; }, timeout_);
    return reply && *reply == "ok";
}

std::optional<std::string> hyprlandSocketPath(const std::string& instanceSignature,
                                              const std::optional<std::string>& runtimeDir) {
    if (instanceSignature.empty() || instanceSignature == "." || instanceSignature == ".." ||
        instanceSignature.find('/') != std::string::npos) {
        return std::nullopt;
    }
    const std::string tail = "/hypr/" + instanceSignature + "/.socket.sock";
    if (runtimeDir && !runtimeDir->empty() && runtimeDir->front() == '/') {
        const std::string path = *runtimeDir + tail;
        if (isSocketAt(path)) {
            return path;
        }
    }
    const std::string old = "/tmp" + tail;
    if (isSocketAt(old)) {
        return old;
    }
    return std::nullopt;
}

} // namespace qz::platform::wayland
