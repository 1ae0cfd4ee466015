#pragma once

// One request and its reply over a compositor's Unix stream socket, bounded in time:
// a compositor that hangs must not stall the main thread. Paths come from the
// environment and are only ever connected to, never handed to a shell.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qz::platform::wayland {

// An absolute path that fits a Unix socket address (and holds no NUL).
bool isUsableSocketPath(std::string_view path);
// A usable path at which a socket exists now.
bool isSocketAt(const std::string& path);

// Tells from the bytes read so far whether the reply is complete.
using ReplyComplete = std::function<bool(std::string_view received)>;

// Connects, sends the request and reads until the reply is complete or the peer closes
// (then the bytes so far); none on any failure or when the timeout runs out first.
std::optional<std::string> exchangeOverSocket(const std::string& path, std::string_view request,
                                              const ReplyComplete& complete,
                                              std::chrono::milliseconds timeout);

} // namespace qz::platform::wayland
