#pragma once

// The input method KWin starts: zwp_input_method_v1 on the private connection KWin
// hands us ($WAYLAND_SOCKET). Each focused text field comes as a context of its own;
// we grab its keyboard and pass every key on with context.key / context.modifiers,
// which also carries the replacements (KWin offers no virtual keyboard).

#include "input-method-unstable-v1-client-protocol.h"
#include "platform/wayland/InputMethodFront.h"
#include "platform/wayland/WaylandInputMethod.h"
#include "platform/wayland/WaylandInputMethodHandles.h"

namespace qz::platform::wayland {

// zwp_input_method_v1 numbers content purposes without "pin": from "date" on they are
// one below zwp_text_input_v3's, which the text field facts use.
std::uint32_t purposeFromV1(std::uint32_t purpose);

struct InputMethodV1Deleter {
    void operator()(zwp_input_method_v1* p) const { zwp_input_method_v1_destroy(p); }
};
using InputMethodV1Ptr = std::unique_ptr<zwp_input_method_v1, InputMethodV1Deleter>;
struct ContextV1Deleter {
    void operator()(zwp_input_method_context_v1* p) const {
        zwp_input_method_context_v1_destroy(p);
    }
};
using ContextV1Ptr = std::unique_ptr<zwp_input_method_context_v1, ContextV1Deleter>;
struct WlKeyboardDeleter {
    void operator()(wl_keyboard* p) const {
        if (wl_keyboard_get_version(p) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
            wl_keyboard_release(p);
        } else {
            wl_keyboard_destroy(p);
        }
    }
};
using WlKeyboardPtr = std::unique_ptr<wl_keyboard, WlKeyboardDeleter>;

class KwinInputMethodFront final : public InputMethodFront {
  public:
    explicit KwinInputMethodFront(WaylandInputMethod::Connection& connection)
        : connection_(connection) {}
    ~KwinInputMethodFront() override;

    bool open(wl_display* display, std::string& error) override;
    void keymapChanged(std::uint32_t, int, std::uint32_t) override {}
    void sendKey(std::uint32_t key, bool down, std::uint32_t timeMs) override;
    void sendModifiers(const ModifierState& state) override;

    // Protocol events.
    void global(wl_registry* registry, std::uint32_t name, const char* interface);
    void activate(zwp_input_method_context_v1* context);
    void deactivate(zwp_input_method_context_v1* context);
    void commitState(std::uint32_t serial);
    void keyboardKey(std::uint32_t serial, std::uint32_t timeMs, std::uint32_t key, bool down);
    void keyboardModifiers(std::uint32_t serial, const ModifierState& state);
    WaylandInputMethod::Connection& connection() { return connection_; }

  private:
    WaylandInputMethod::Connection& connection_;
    WlRegistryPtr registry_;
    InputMethodV1Ptr inputMethod_;
    ContextV1Ptr context_;
    WlKeyboardPtr keyboard_;
    std::uint32_t keySerial_ = 0;
    std::uint32_t modifiersSerial_ = 0;
};

} // namespace qz::platform::wayland
