#include "platform/wayland/WlrInputMethodFront.h"

#include "platform/wayland/WaylandInputMethodConnection.h"

#include <algorithm>
#include <string_view>

namespace qz::platform::wayland {
namespace {

using C = WaylandInputMethod::Connection;

WlrInputMethodFront& front(void* data) {
    return *static_cast<WlrInputMethodFront*>(data);
}

C& self(void* data) {
    return *static_cast<C*>(data);
}

const wl_registry_listener registryListener = {
    .global = [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                 std::uint32_t version) { front(data).global(registry, name, interface, version); },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const zwp_input_method_keyboard_grab_v2_listener grabListener = {
    .keymap = [](void* data, zwp_input_method_keyboard_grab_v2*, std::uint32_t format,
                 std::int32_t fd, std::uint32_t size) { self(data).keymap(format, fd, size); },
    .key = [](void* data, zwp_input_method_keyboard_grab_v2*, std::uint32_t, std::uint32_t time,
              std::uint32_t key, std::uint32_t state) { self(data).key(time, key, state != 0); },
    .modifiers =
        [](void* data, zwp_input_method_keyboard_grab_v2*, std::uint32_t, std::uint32_t depressed,
           std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
            self(data).modifiers({depressed, latched, locked, group});
        },
    .repeat_info = [](void* data, zwp_input_method_keyboard_grab_v2*, std::int32_t rate,
                      std::int32_t delay) { self(data).repeatInfo(rate, delay); },
};

const zwp_input_method_v2_listener inputMethodListener = {
    .activate = [](void* data, zwp_input_method_v2*) { front(data).connection().activate(); },
    .deactivate = [](void* data, zwp_input_method_v2*) { front(data).connection().deactivate(); },
    .surrounding_text =
        [](void* data, zwp_input_method_v2*, const char* text, std::uint32_t cursor,
           std::uint32_t anchor) {
            front(data).connection().surroundingText(text, cursor, anchor);
        },
    .text_change_cause = [](void*, zwp_input_method_v2*, std::uint32_t) {},
    .content_type =
        [](void* data, zwp_input_method_v2*, std::uint32_t hint, std::uint32_t purpose) {
            front(data).connection().contentType(hint, purpose);
        },
    .done = [](void* data, zwp_input_method_v2*) { front(data).connection().done(); },
    .unavailable = [](void* data, zwp_input_method_v2*) { front(data).unavailable(); },
};

} // namespace

WlrInputMethodFront::~WlrInputMethodFront() {
    // The objects before the managers they came from.
    virtualKeyboard_.reset();
    grab_.reset();
    inputMethod_.reset();
    vkManager_.reset();
    imManager_.reset();
    seat_.reset();
    registry_.reset();
}

void WlrInputMethodFront::global(wl_registry* registry, std::uint32_t name, const char* interface,
                                 std::uint32_t version) {
    const std::string_view which(interface);
    if (which == wl_seat_interface.name && !seat_) {
        seat_.reset(static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 1u))));
    } else if (which == zwp_input_method_manager_v2_interface.name) {
        imManager_.reset(static_cast<zwp_input_method_manager_v2*>(
            wl_registry_bind(registry, name, &zwp_input_method_manager_v2_interface, 1)));
    } else if (which == zwp_virtual_keyboard_manager_v1_interface.name) {
        vkManager_.reset(static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1)));
    }
}

bool WlrInputMethodFront::open(wl_display* display, std::string& error) {
    registry_.reset(wl_display_get_registry(display));
    wl_registry_add_listener(registry_.get(), &registryListener, this);
    if (wl_display_roundtrip(display) < 0 || !seat_) {
        error = "wayland: композитор не назвал ни одного рабочего места (wl_seat)";
        return false;
    }
    if (!imManager_ || !vkManager_) {
        error = "wayland: композитор не даёт программам метод ввода и виртуальную клавиатуру";
        return false;
    }
    inputMethod_.reset(zwp_input_method_manager_v2_get_input_method(imManager_.get(), seat_.get()));
    zwp_input_method_v2_add_listener(inputMethod_.get(), &inputMethodListener, this);
    virtualKeyboard_.reset(
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(vkManager_.get(), seat_.get()));
    grab_.reset(zwp_input_method_v2_grab_keyboard(inputMethod_.get()));
    zwp_input_method_keyboard_grab_v2_add_listener(grab_.get(), &grabListener, &connection_);
    if (wl_display_roundtrip(display) < 0) {
        error = "wayland: композитор отказал методу ввода";
        return false;
    }
    if (unavailable_) {
        error = "wayland: на этом рабочем месте уже работает другой метод ввода (fcitx5, IBus?)";
        return false;
    }
    return true;
}

void WlrInputMethodFront::keymapChanged(std::uint32_t format, int fd, std::uint32_t size) {
    // Our keys are read with the keymap the applications were given: the grab's own.
    zwp_virtual_keyboard_v1_keymap(virtualKeyboard_.get(), format, fd, size);
    keymapSent_ = true;
}

void WlrInputMethodFront::sendKey(std::uint32_t key, bool down, std::uint32_t timeMs) {
    if (keymapSent_) {
        zwp_virtual_keyboard_v1_key(virtualKeyboard_.get(), timeMs, key,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                         : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
}

void WlrInputMethodFront::sendModifiers(const ModifierState& m) {
    if (keymapSent_) {
        zwp_virtual_keyboard_v1_modifiers(virtualKeyboard_.get(), m.depressed, m.latched, m.locked,
                                          m.group);
    }
}

} // namespace qz::platform::wayland
