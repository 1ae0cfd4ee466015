// The layout switch through a real headless sway: a virtual keyboard with a us,ru keymap
// stands in for the user's keyboard, and swaymsg reads what sway made of the switch.

#include "fakes/VirtualTime.h"
#include "platform/wayland/WaylandInputSources.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wayland/layouts/GrabKeymaps.h"
#include "wayland/layouts/HeadlessSway.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <wayland-client.h>

namespace qz::platform::wayland {
namespace {

using ::testing::Each;
using testing::HeadlessSway;
using ::testing::IsEmpty;
using ::testing::Not;

// A client with one virtual keyboard: sway counts it as a keyboard device.
class VirtualKeyboard {
  public:
    VirtualKeyboard(const std::filesystem::path& socket, const std::string& keymap) {
        display_ = wl_display_connect(socket.c_str());
        if (display_ == nullptr) {
            return;
        }
        wl_registry* registry = wl_display_get_registry(display_);
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* r, std::uint32_t name, const char* interface,
               std::uint32_t) {
                auto* self = static_cast<VirtualKeyboard*>(data);
                if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_) {
                    self->seat_ =
                        static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 1));
                } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) ==
                           0) {
                    self->manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
                        wl_registry_bind(r, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
                }
            },
            [](void*, wl_registry*, std::uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(display_);
        wl_registry_destroy(registry);
        if (seat_ == nullptr || manager_ == nullptr) {
            return;
        }
        keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);
        const int fd = ::memfd_create("keymap", MFD_CLOEXEC);
        const std::size_t size = keymap.size() + 1;
        if (fd < 0 || ::write(fd, keymap.c_str(), size) != static_cast<ssize_t>(size)) {
            return;
        }
        zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(size));
        ::close(fd);
        ok_ = wl_display_roundtrip(display_) >= 0;
    }
    ~VirtualKeyboard() {
        if (keyboard_ != nullptr) {
            zwp_virtual_keyboard_v1_destroy(keyboard_);
        }
        if (manager_ != nullptr) {
            zwp_virtual_keyboard_manager_v1_destroy(manager_);
        }
        if (seat_ != nullptr) {
            wl_seat_destroy(seat_);
        }
        if (display_ != nullptr) {
            wl_display_disconnect(display_);
        }
    }
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    bool ok() const { return ok_; }

  private:
    wl_display* display_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    bool ok_ = false;
};

// Every keyboard's active layout index, as swaymsg reports them.
std::vector<int> activeLayouts(const HeadlessSway& sway) {
    const std::string command = "swaymsg -r -t get_inputs -s '" + sway.ipcSocket().string() + "'";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    std::vector<int> layouts;
    const auto inputs = nlohmann::json::parse(output, nullptr, false);
    if (!inputs.is_array()) {
        return layouts;
    }
    for (const auto& input : inputs) {
        if (input.value("type", "") == "keyboard" && input.contains("xkb_active_layout_index")) {
            layouts.push_back(input["xkb_active_layout_index"].get<int>());
        }
    }
    return layouts;
}

TEST(SwayLayoutsTest, SwitchesEveryKeyboardAndBack) {
    auto sway = HeadlessSway::start();
    if (!sway) {
        GTEST_SKIP() << HeadlessSway::whyNot();
    }
    VirtualKeyboard keyboard(sway->waylandSocket(), qz::testing::grabKeymap("us,ru").text);
    ASSERT_TRUE(keyboard.ok()) << sway->log();
    for (int i = 0; i < 100 && activeLayouts(*sway).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_THAT(activeLayouts(*sway), Not(IsEmpty()));
    ASSERT_THAT(activeLayouts(*sway), Each(0));

    // The way the program switches: the layouts of the grab's keymap, sway found through
    // $SWAYSOCK. Generous bound here: the machine is shared; the bound has a unit test.
    fakes::VirtualTime time;
    KeyboardFacts facts(time.mainQueue);
    qz::testing::sendKeymap(facts, qz::testing::grabKeymap("us,ru"));
    facts.setGroup(0);
    const std::string swaysock = sway->ipcSocket().string();
    auto compositor = compositorLayoutsFrom(
        [&](const char* name) {
            return std::string(name) == "SWAYSOCK" ? std::optional(swaysock) : std::nullopt;
        },
        std::chrono::milliseconds(2000));
    ASSERT_NE(compositor, nullptr);
    WaylandInputSources sources(facts, std::move(compositor));

    EXPECT_EQ(sources.select("xkb:ru"), 0);
    EXPECT_THAT(activeLayouts(*sway), Each(1));
    facts.setGroup(1); // what the grab then reports
    EXPECT_EQ(sources.select("xkb:us"), 0);
    EXPECT_THAT(activeLayouts(*sway), Each(0));
}

} // namespace
} // namespace qz::platform::wayland
