#pragma once

// The input method of a wlroots compositor: zwp_input_method_v2 with its keyboard grab
// for good, and our virtual keyboard that passes the user's keys on and types the
// replacements with the grab's keymap.

#include "platform/wayland/InputMethodFront.h"
#include "platform/wayland/WaylandInputMethod.h"
#include "platform/wayland/WaylandInputMethodHandles.h"

namespace qz::platform::wayland {

class WlrInputMethodFront final : public InputMethodFront {
  public:
    explicit WlrInputMethodFront(WaylandInputMethod::Connection& connection)
        : connection_(connection) {}
    ~WlrInputMethodFront() override;

    bool open(wl_display* display, std::string& error) override;
    void keymapChanged(std::uint32_t format, int fd, std::uint32_t size) override;
    void sendKey(std::uint32_t key, bool down, std::uint32_t timeMs) override;
    void sendModifiers(const ModifierState& state) override;

    void global(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version);
    void unavailable() { unavailable_ = true; }
    WaylandInputMethod::Connection& connection() { return connection_; }

  private:
    WaylandInputMethod::Connection& connection_;
    WlRegistryPtr registry_;
    WlSeatPtr seat_;
    ImManagerPtr imManager_;
    VkManagerPtr vkManager_;
    InputMethodPtr inputMethod_;
    KeyboardGrabPtr grab_;
    VirtualKeyboardPtr virtualKeyboard_;
    bool unavailable_ = false;
    bool keymapSent_ = false; // the virtual keyboard cannot type without one
};

} // namespace qz::platform::wayland
