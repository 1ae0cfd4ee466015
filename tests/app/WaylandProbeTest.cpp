// What probeWayland() learns from a compositor: a small in-process Wayland server with
// chosen globals, one that never answers, and none at all.

#include "input-method-unstable-v2-client-protocol.h"
#include "platform/wayland/WaylandDesktop.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <wayland-server-core.h>

namespace qz::platform::wayland {
namespace {

// A private XDG_RUNTIME_DIR and WAYLAND_DISPLAY for one test, put back afterwards.
class ProbeEnvironment {
  public:
    ProbeEnvironment() {
        char pattern[] = "/tmp/qz-app-probe-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        save("XDG_RUNTIME_DIR", runtime_);
        save("WAYLAND_DISPLAY", display_);
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    ~ProbeEnvironment() {
        restore("XDG_RUNTIME_DIR", runtime_);
        restore("WAYLAND_DISPLAY", display_);
        std::filesystem::remove_all(dir_);
    }
    const std::string& dir() const { return dir_; }

  private:
    static void save(const char* name, std::optional<std::string>& into) {
        if (const char* v = std::getenv(name)) {
            into = v;
        }
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::string dir_;
    std::optional<std::string> runtime_, display_;
};

void bindNothing(wl_client*, void*, uint32_t, uint32_t) {}

// A compositor on its own thread offering the given interfaces.
class TinyCompositor {
  public:
    explicit TinyCompositor(std::initializer_list<const wl_interface*> interfaces)
        : display_(wl_display_create()) {
        for (const wl_interface* i : interfaces) {
            wl_global_create(display_, i, 1, nullptr, bindNothing);
        }
        EXPECT_EQ(wl_display_add_socket(display_, "qz-app-probe"), 0);
        thread_ = std::thread([this] { wl_display_run(display_); });
    }
    ~TinyCompositor() {
        wl_display_terminate(display_);
        thread_.join();
        wl_display_destroy(display_);
    }

  private:
    wl_display* display_;
    std::thread thread_;
};

bool lists(const WaylandOffer& offer, const char* name) {
    return std::find(offer.globals.begin(), offer.globals.end(), name) != offer.globals.end();
}

TEST(WaylandProbeTest, ListsTheGlobalsAndSeesTheInputMethod) {
    ProbeEnvironment env;
    struct Case {
        std::initializer_list<const wl_interface*> globals;
        bool suits;
    } cases[] = {
        {{&zwp_input_method_manager_v2_interface, &zwp_virtual_keyboard_manager_v1_interface},
         true},
        {{&zwp_input_method_manager_v2_interface}, false},
        {{}, false},
    };
    ::setenv("WAYLAND_DISPLAY", "qz-app-probe", 1);
    for (const auto& c : cases) {
        TinyCompositor compositor(c.globals);
        const WaylandOffer offer = probeWayland();
        EXPECT_TRUE(offer.connected);
        EXPECT_EQ(offer.suitsInputMethodBackend(), c.suits) << c.globals.size();
        for (const wl_interface* i : c.globals) {
            EXPECT_TRUE(lists(offer, i->name)) << i->name;
        }
    }
    // An absolute socket path works too.
    TinyCompositor compositor({&zwp_virtual_keyboard_manager_v1_interface});
    ::setenv("WAYLAND_DISPLAY", (env.dir() + "/qz-app-probe").c_str(), 1);
    EXPECT_TRUE(probeWayland().virtualKeyboard);
}

TEST(WaylandProbeTest, NoCompositorIsNoOffer) {
    ProbeEnvironment env;
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(probeWayland().connected); // never the default "wayland-0"
    ::setenv("WAYLAND_DISPLAY", "qz-app-missing", 1);
    EXPECT_FALSE(probeWayland().connected);

    // A socket that accepts and never answers: the probe gives up instead of waiting.
    const std::string path = env.dir() + "/qz-app-silent";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ::setenv("WAYLAND_DISPLAY", "qz-app-silent", 1);
    const WaylandOffer offer = probeWayland();
    EXPECT_FALSE(offer.connected);
    EXPECT_TRUE(offer.globals.empty());
    ::close(fd);
}

} // namespace
} // namespace qz::platform::wayland
