#include "platform/wayland/SwayIpc.h"

#include "platform/wayland/CompositorLayoutsSocket.h"

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

namespace qz::platform::wayland {
namespace {

// "i3-ipc", then the payload's length and the message type, both in host byte order.
constexpr std::string_view kMagic = "i3-ipc";
constexpr std::size_t kHeaderSize = kMagic.size() + 2 * sizeof(std::uint32_t);
constexpr std::uint32_t kRunCommand = 0;

std::string frame(std::uint32_t type, std::string_view payload) {
    std::string message(kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    message.append(payload);
    return message;
}

std::uint32_t wordAt(std::string_view data, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, data.data() + offset, sizeof value);
    return value;
}

bool isWholeMessage(std::string_view data) {
    return data.size() >= kHeaderSize && data.size() - kHeaderSize >= wordAt(data, kMagic.size());
}

// RUN_COMMAND answers with one {"success": bool, ...} per command.
bool succeeded(std::string_view message) {
    if (!isWholeMessage(message) || message.substr(0, kMagic.size()) != kMagic ||
        wordAt(message, kMagic.size() + sizeof(std::uint32_t)) != kRunCommand) {
        return false;
    }
    const auto payload = message.substr(kHeaderSize, wordAt(message, kMagic.size()));
    const auto results = nlohmann::json::parse(payload, nullptr, false);
    if (!results.is_array() || results.empty()) {
        return false;
    }
    for (const auto& result : results) {
        if (!result.is_object()) {
            return false;
        }
        const auto success = result.find("success");
        if (success == result.end() || !success->is_boolean() || !success->get<bool>()) {
            return false;
        }
    }
    return true;
}

} // namespace

SwayIpc::SwayIpc(std::string socketPath, std::chrono::milliseconds timeout)
    : socketPath_(std::move(socketPath)), timeout_(timeout) {}

bool SwayIpc::switchTo(unsigned index) {
    const std::string command = "input type:keyboard xkb_switch_layout " + std::to_string(index);
    const auto reply =
        exchangeOverSocket(socketPath_, frame(kRunCommand, command), isWholeMessage, timeout_);
    return reply && succeeded(*reply);
}

} // namespace qz::platform::wayland
