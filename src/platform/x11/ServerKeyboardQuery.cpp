#include "platform/x11/ServerKeyboardQuery.h"

#include "platform/x11/XcbReply.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <xcb/xcb.h>

// The generated XKB header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace qz::platform::x11 {
namespace {

template <typename T> void appendBytes(std::string& out, const T* data, int count) {
    if (data != nullptr && count > 0) {
        out.append(reinterpret_cast<const char*>(data),
                   static_cast<std::size_t>(count) * sizeof(T));
    }
}

} // namespace

std::optional<ServerKeyboardState> queryServerKeyboard(Display* display, bool withMappingSummary) {
    if (display == nullptr) {
        return std::nullopt;
    }
    xcb_connection_t* c = XGetXCBConnection(display);
    // Interned once per connection (Xlib keeps it), before the batch goes out.
    const Atom rulesAtom =
        withMappingSummary ? XInternAtom(display, "_XKB_RULES_NAMES", True) : Atom{None};
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto minKeycode = setup->min_keycode;
    const auto keycodeCount = static_cast<std::uint8_t>(setup->max_keycode - minKeycode + 1);

    // All requests first, then all replies: one round trip.
    const auto keymapCookie = xcb_query_keymap(c);
    const auto stateCookie = xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD);
    xcb_get_keyboard_mapping_cookie_t symsCookie{};
    xcb_get_modifier_mapping_cookie_t modsCookie{};
    xcb_get_property_cookie_t rulesCookie{};
    if (withMappingSummary) {
        symsCookie = xcb_get_keyboard_mapping(c, minKeycode, keycodeCount);
        modsCookie = xcb_get_modifier_mapping(c);
        if (rulesAtom != None) {
            rulesCookie =
                xcb_get_property(c, 0, DefaultRootWindow(display),
                                 static_cast<xcb_atom_t>(rulesAtom), XCB_ATOM_STRING, 0, 1024);
        }
    }

    const auto keymap =
        takeReply<xcb_query_keymap_reply_t>(c, keymapCookie, xcb_query_keymap_reply);
    const auto state =
        takeReply<xcb_xkb_get_state_reply_t>(c, stateCookie, xcb_xkb_get_state_reply);
    ServerKeyboardState result;
    if (withMappingSummary) {
        const auto syms = takeReply<xcb_get_keyboard_mapping_reply_t>(
            c, symsCookie, xcb_get_keyboard_mapping_reply);
        const auto mods = takeReply<xcb_get_modifier_mapping_reply_t>(
            c, modsCookie, xcb_get_modifier_mapping_reply);
        const auto rules =
            rulesAtom != None
                ? takeReply<xcb_get_property_reply_t>(c, rulesCookie, xcb_get_property_reply)
                : nullptr;
        if (syms && mods) {
            std::string& summary = result.mappingSummary;
            summary = std::to_string(minKeycode) + "+" + std::to_string(keycodeCount) + "x" +
                      std::to_string(syms->keysyms_per_keycode) + ":";
            appendBytes(summary, xcb_get_keyboard_mapping_keysyms(syms.get()),
                        xcb_get_keyboard_mapping_keysyms_length(syms.get()));
            appendBytes(summary, xcb_get_modifier_mapping_keycodes(mods.get()),
                        xcb_get_modifier_mapping_keycodes_length(mods.get()));
            if (rules) {
                appendBytes(summary, static_cast<const char*>(xcb_get_property_value(rules.get())),
                            xcb_get_property_value_length(rules.get()));
            }
        }
    }
    // Events that came in ahead of the replies wait in XCB's queue, where Xlib's queue
    // length does not count them: a caller that watches the socket would miss them until the
    // server sent something else. Moved over now.
    XPending(display);
    if (!keymap || !state) {
        return std::nullopt;
    }
    std::copy(std::begin(keymap->keys), std::end(keymap->keys), result.keysDown.begin());
    result.group = state->lockedGroup;
    result.lockedMods = state->lockedMods;
    return result;
}

} // namespace qz::platform::x11
