#include "platform/wayland/KwinInputMethodFront.h"

#include "platform/wayland/WaylandInputMethodConnection.h"

#include <string_view>

namespace qz::platform::wayland {
namespace {

KwinInputMethodFront& front(void* data) {
    return *static_cast<KwinInputMethodFront*>(data);
}

const wl_registry_listener registryListener = {
    .global = [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                 std::uint32_t) { front(data).global(registry, name, interface); },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const wl_keyboard_listener keyboardListener = {
    .keymap = [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                 std::uint32_t size) { front(data).connection().keymap(format, fd, size); },
    .enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    .leave = [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    .key = [](void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t time, std::uint32_t key,
              std::uint32_t state) { front(data).keyboardKey(serial, time, key, state != 0); },
    .modifiers =
        [](void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t depressed,
           std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
            front(data).keyboardModifiers(serial, {depressed, latched, locked, group});
        },
    .repeat_info = [](void* data, wl_keyboard*, std::int32_t rate,
                      std::int32_t delay) { front(data).connection().repeatInfo(rate, delay); },
};

const zwp_input_method_context_v1_listener contextListener = {
    .surrounding_text =
        [](void* data, zwp_input_method_context_v1*, const char* text, std::uint32_t cursor,
           std::uint32_t anchor) {
            front(data).connection().surroundingText(text, cursor, anchor);
        },
    .reset = [](void*, zwp_input_method_context_v1*) {},
    .content_type =
        [](void* data, zwp_input_method_context_v1*, std::uint32_t hint, std::uint32_t purpose) {
            front(data).connection().contentType(hint, purposeFromV1(purpose));
        },
    .invoke_action = [](void*, zwp_input_method_context_v1*, std::uint32_t, std::uint32_t) {},
    .commit_state = [](void* data, zwp_input_method_context_v1*,
                       std::uint32_t serial) { front(data).commitState(serial); },
    .preferred_language = [](void*, zwp_input_method_context_v1*, const char*) {},
};

const zwp_input_method_v1_listener inputMethodListener = {
    .activate = [](void* data, zwp_input_method_v1*,
                   zwp_input_method_context_v1* context) { front(data).activate(context); },
    .deactivate = [](void* data, zwp_input_method_v1*,
                     zwp_input_method_context_v1* context) { front(data).deactivate(context); },
};

} // namespace

std::uint32_t purposeFromV1(std::uint32_t purpose) {
    constexpr std::uint32_t v1Date = 9;
    return purpose >= v1Date ? purpose + 1 : purpose;
}

KwinInputMethodFront::~KwinInputMethodFront() {
    keyboard_.reset();
    context_.reset();
    inputMethod_.reset();
    registry_.reset();
}

void KwinInputMethodFront::global(wl_registry* registry, std::uint32_t name,
                                  const char* interface) {
    if (std::string_view(interface) == zwp_input_method_v1_interface.name && !inputMethod_) {
        inputMethod_.reset(static_cast<zwp_input_method_v1*>(
            wl_registry_bind(registry, name, &zwp_input_method_v1_interface, 1)));
        zwp_input_method_v1_add_listener(inputMethod_.get(), &inputMethodListener, this);
    }
}

bool KwinInputMethodFront::open(wl_display* display, std::string& error) {
    registry_.reset(wl_display_get_registry(display));
    wl_registry_add_listener(registry_.get(), &registryListener, this);
    if (wl_display_roundtrip(display) < 0) {
        error = "wayland: KWin не ответил методу ввода";
        return false;
    }
    if (!inputMethod_) {
        error = "wayland: соединение от KWin без метода ввода (zwp_input_method_v1)";
        return false;
    }
    return true;
}

void KwinInputMethodFront::activate(zwp_input_method_context_v1* context) {
    // KWin makes a context for each focused field; one at a time is ours.
    keyboard_.reset();
    context_.reset(context);
    zwp_input_method_context_v1_add_listener(context, &contextListener, this);
    keyboard_.reset(zwp_input_method_context_v1_grab_keyboard(context));
    wl_keyboard_add_listener(keyboard_.get(), &keyboardListener, this);
    connection_.activate();
}

void KwinInputMethodFront::deactivate(zwp_input_method_context_v1* context) {
    if (context != context_.get()) {
        zwp_input_method_context_v1_destroy(context);
        return;
    }
    keyboard_.reset();
    context_.reset();
    connection_.deactivate();
    connection_.done(); // v1 sends no state after a deactivation
}

void KwinInputMethodFront::commitState(std::uint32_t) {
    connection_.done();
}

void KwinInputMethodFront::keyboardKey(std::uint32_t serial, std::uint32_t timeMs,
                                       std::uint32_t key, bool down) {
    keySerial_ = serial;
    connection_.key(timeMs, key, down);
}

void KwinInputMethodFront::keyboardModifiers(std::uint32_t serial, const ModifierState& state) {
    modifiersSerial_ = serial;
    connection_.modifiers(state);
}

void KwinInputMethodFront::sendKey(std::uint32_t key, bool down, std::uint32_t timeMs) {
    if (context_) {
        zwp_input_method_context_v1_key(context_.get(), keySerial_, timeMs, key,
                                        down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                             : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
}

void KwinInputMethodFront::sendModifiers(const ModifierState& m) {
    if (context_) {
        zwp_input_method_context_v1_modifiers(context_.get(), modifiersSerial_, m.depressed,
                                              m.latched, m.locked, m.group);
    }
}

} // namespace qz::platform::wayland
