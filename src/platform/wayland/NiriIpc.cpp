#include "platform/wayland/NiriIpc.h"

#include "platform/wayland/CompositorLayoutsSocket.h"

#include <nlohmann/json.hpp>

namespace qz::platform::wayland {

NiriIpc::NiriIpc(std::string socketPath, std::chrono::milliseconds timeout)
    : socketPath_(std::move(socketPath)), timeout_(timeout) {}

bool NiriIpc::switchTo(unsigned index) {
    const nlohmann::json request = {
        {"Action", {{"SwitchLayout", {{"layout", {{"Index", index}}}}}}}};
    const auto reply = exchangeOverSocket(
        socketPath_, request.dump() + "\n",
        [](std::string_view received) { return received.find('\n') != std::string_view::npos; },
        timeout_);
    if (!reply) {
        return false;
    }
    const auto answer = nlohmann::json::parse(reply->substr(0, reply->find('\n')), nullptr, false);
    return answer.is_object() && answer.contains("Ok");
}

} // namespace qz::platform::wayland
