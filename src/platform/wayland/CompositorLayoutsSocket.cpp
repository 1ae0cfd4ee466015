#include "platform/wayland/CompositorLayoutsSocket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qz::platform::wayland {
namespace {

using Clock = std::chrono::steady_clock;

// Replies to a layout switch are a few bytes; anything this long is not one.
constexpr std::size_t kMaxReply = 64 * 1024;

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Waits for the events until the deadline; false on timeout, error or hang-up without them.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // A hang-up with data still pending is read as such; the read then sees the end.
        return (p.revents & (events | POLLHUP)) != 0 && (p.revents & POLLNVAL) == 0;
    }
}

bool connectTo(int fd, const std::string& path, Clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    if (errno != EAGAIN && errno != EINPROGRESS && errno != EINTR) {
        return false;
    }
    if (!waitFor(fd, POLLOUT, deadline)) {
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool sendAll(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, deadline)) {
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

bool isUsableSocketPath(std::string_view path) {
    return !path.empty() && path.front() == '/' && path.size() < sizeof(sockaddr_un::sun_path) &&
           path.find('\0') == std::string_view::npos;
}

bool isSocketAt(const std::string& path) {
    struct stat info {};
    return isUsableSocketPath(path) && ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::optional<std::string> exchangeOverSocket(const std::string& path, std::string_view request,
                                              const ReplyComplete& complete,
                                              std::chrono::milliseconds timeout) {
    if (!isUsableSocketPath(path)) {
        return std::nullopt;
    }
    const auto deadline = Clock::now() + timeout;
    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0 || !connectTo(fd.get(), path, deadline) ||
        !sendAll(fd.get(), request, deadline)) {
        return std::nullopt;
    }
    std::string reply;
    char buffer[4096];
    while (!complete(reply)) {
        if (!waitFor(fd.get(), POLLIN, deadline)) {
            return std::nullopt;
        }
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n == 0) {
            return reply; // the peer closed: its whole answer is in
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return std::nullopt;
        }
        reply.append(buffer, static_cast<std::size_t>(n));
        if (reply.size() > kMaxReply) {
            return std::nullopt;
        }
    }
    return reply;
}

} // namespace qz::platform::wayland
