#include "platform/wayland/WaylandDesktop.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

namespace qz::platform::wayland {
namespace {

// The whole probe may take this long; a compositor that does not answer in time
// counts as no compositor.
constexpr std::chrono::milliseconds kProbeBudget{1500};

struct DisplayCloser {
    void operator()(wl_display* d) const { wl_display_disconnect(d); }
};
using DisplayPtr = std::unique_ptr<wl_display, DisplayCloser>;

struct RegistryDestroyer {
    void operator()(wl_registry* r) const { wl_registry_destroy(r); }
};
using RegistryPtr = std::unique_ptr<wl_registry, RegistryDestroyer>;

struct CallbackDestroyer {
    void operator()(wl_callback* c) const { wl_callback_destroy(c); }
};
using CallbackPtr = std::unique_ptr<wl_callback, CallbackDestroyer>;

// The socket of $WAYLAND_DISPLAY, connected by hand: wl_display_connect would take a
// $WAYLAND_SOCKET meant for Qt, and falls back to "wayland-0" when the name is unset.
int connectSocket(std::string_view name) {
    std::string path(name);
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0') {
            return -1;
        }
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    auto* offer = static_cast<WaylandOffer*>(data);
    const std::string_view name(interface);
    offer->globals.emplace_back(name);
    offer->inputMethod = offer->inputMethod || name == "zwp_input_method_manager_v2";
    offer->virtualKeyboard = offer->virtualKeyboard || name == "zwp_virtual_keyboard_manager_v1";
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void onDone(void* data, wl_callback*, uint32_t) {
    *static_cast<bool*>(data) = true;
}

const wl_callback_listener doneListener{onDone};

// wl_display_roundtrip without the risk of waiting forever.
bool roundTrip(wl_display* display, std::chrono::steady_clock::time_point deadline) {
    bool done = false;
    const CallbackPtr sync(wl_display_sync(display));
    if (!sync || wl_callback_add_listener(sync.get(), &doneListener, &done) != 0) {
        return false;
    }
    while (!done) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) {
                return false;
            }
        }
        if (done) {
            wl_display_cancel_read(display);
            break;
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd pfd{wl_display_get_fd(display), POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&pfd, 1, int(left.count())) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            return false;
        }
        if (wl_display_read_events(display) != 0 || wl_display_dispatch_pending(display) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

WaylandOffer probeWayland() {
    WaylandOffer offer;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') {
        return offer;
    }
    const int fd = connectSocket(name);
    if (fd < 0) {
        return offer;
    }
    const DisplayPtr display(wl_display_connect_to_fd(fd));
    if (!display) {
        ::close(fd);
        return offer;
    }
    const auto deadline = std::chrono::steady_clock::now() + kProbeBudget;
    WaylandOffer seen;
    const RegistryPtr registry(wl_display_get_registry(display.get()));
    if (!registry || wl_registry_add_listener(registry.get(), &registryListener, &seen) != 0 ||
        !roundTrip(display.get(), deadline)) {
        return offer;
    }
    seen.connected = true;
    return seen;
}

} // namespace qz::platform::wayland
