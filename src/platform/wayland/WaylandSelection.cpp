#include "platform/wayland/WaylandSelection.h"

#include "platform/wayland/WaylandAccessibility.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qz::platform::wayland {
namespace {

// What a text selection is offered as: UTF-8 text, the X11 name of it from XWayland.
const std::vector<std::string> textTypes{"text/plain;charset=utf-8", "UTF8_STRING"};

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_;
};

} // namespace

std::optional<std::string> readAllWithin(int fd, std::chrono::milliseconds timeout,
                                         std::size_t maxBytes) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    std::string data;
    char chunk[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return data;
        }
        if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
            return std::nullopt;
        }
        data.append(chunk, static_cast<std::size_t>(n));
    }
}

WaylandSelection::WaylandSelection(const TextFieldFacts& field, PrimarySelectionTracker& primary,
                                   const ToplevelTracker& toplevels)
    : field_(field), primary_(primary), toplevels_(toplevels) {}

std::optional<std::string> WaylandSelection::focusedSelection() {
    const TextField field = field_.get();
    if (isSecureTextField(field)) {
        return std::nullopt;
    }
    if (auto text = selectionInField(field)) {
        return text;
    }
    return primarySinceActivation();
}

std::optional<std::string> WaylandSelection::primarySinceActivation() {
    if (!primary_.isAvailable() || !toplevels_.isKnown()) {
        return std::nullopt;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);
    const bool asked = primary_.receive(textTypes, toplevels_.activationCount(), writeEnd.get());
    // Ours closed, so the owner's close ends the read.
    writeEnd.reset();
    if (!asked) {
        return std::nullopt;
    }
    auto text = readAllWithin(readEnd.get(), timeout, maxBytes);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace qz::platform::wayland
