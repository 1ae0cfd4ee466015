#include "wayland/layouts/FakeSocketServer.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qz::testing {
namespace {

int listenAt(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for the fd or the stop pipe; true when the fd is ready.
bool readyOrStopped(int fd, int stopFd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    return ::poll(fds, 2, 5000) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
}

} // namespace

FakeSocketServer::FakeSocketServer(std::filesystem::path path, Script script)
    : path_(std::move(path)), script_(std::move(script)) {
    listenFd_ = listenAt(path_);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        stopPipe_[0] = stopPipe_[1] = -1;
    }
    thread_ = std::thread([this] { serve(); });
}

FakeSocketServer::~FakeSocketServer() {
    if (stopPipe_[1] >= 0) {
        const char stop = 1;
        (void)!::write(stopPipe_[1], &stop, 1);
    }
    thread_.join();
    for (const int fd : {listenFd_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::string FakeSocketServer::received() {
    const std::lock_guard lock(mutex_);
    return received_;
}

void FakeSocketServer::serve() {
    if (listenFd_ < 0 || !readyOrStopped(listenFd_, stopPipe_[0])) {
        return;
    }
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        return;
    }
    bool answered = false;
    char buffer[4096];
    while (readyOrStopped(client, stopPipe_[0])) {
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) {
            break; // the client is gone
        }
        std::size_t total = 0;
        {
            const std::lock_guard lock(mutex_);
            received_.append(buffer, static_cast<std::size_t>(n));
            total = received_.size();
        }
        if (answered || total < script_.requestBytes || script_.answer.empty()) {
            continue;
        }
        answered = true;
        for (const auto& piece : script_.answer) {
            (void)!::write(client, piece.data(), piece.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (script_.closeAfterAnswer) {
            break;
        }
    }
    ::close(client);
}

void bindSocketFile(const std::filesystem::path& path) {
    const int fd = listenAt(path);
    if (fd >= 0) {
        ::close(fd); // the socket file stays
    }
}

} // namespace qz::testing
