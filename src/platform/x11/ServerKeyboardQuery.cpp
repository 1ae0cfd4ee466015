#include "platform/x11/ServerKeyboardQuery.h"

#include "platform/x11/XcbReply.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <utility>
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

ServerKeyboardQuery::ServerKeyboardQuery(ServerKeyboardQuery&& other) noexcept
    : display_(std::exchange(other.display_, nullptr)),
      withMappingSummary_(other.withMappingSummary_), rulesAsked_(other.rulesAsked_),
      minKeycode_(other.minKeycode_), keycodeCount_(other.keycodeCount_), keymap_(other.keymap_),
      state_(other.state_), syms_(other.syms_), mods_(other.mods_), rules_(other.rules_) {}

ServerKeyboardQuery::~ServerKeyboardQuery() {
    if (display_ == nullptr) {
        return;
    }
    xcb_connection_t* c = XGetXCBConnection(display_);
    xcb_discard_reply(c, keymap_);
    xcb_discard_reply(c, state_);
    if (withMappingSummary_) {
        xcb_discard_reply(c, syms_);
        xcb_discard_reply(c, mods_);
        if (rulesAsked_) {
            xcb_discard_reply(c, rules_);
        }
    }
}

ServerKeyboardQuery ServerKeyboardQuery::send(Display* display, bool withMappingSummary) {
    ServerKeyboardQuery query;
    if (display == nullptr) {
        return query;
    }
    xcb_connection_t* c = XGetXCBConnection(display);
    // Interned once per connection (Xlib keeps it), before the batch goes out.
    const Atom rulesAtom =
        withMappingSummary ? XInternAtom(display, "_XKB_RULES_NAMES", True) : Atom{None};
    const xcb_setup_t* setup = xcb_get_setup(c);
    query.display_ = display;
    query.withMappingSummary_ = withMappingSummary;
    query.minKeycode_ = setup->min_keycode;
    query.keycodeCount_ = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    query.keymap_ = xcb_query_keymap(c).sequence;
    query.state_ = xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD).sequence;
    if (withMappingSummary) {
        query.syms_ = xcb_get_keyboard_mapping(c, query.minKeycode_, query.keycodeCount_).sequence;
        query.mods_ = xcb_get_modifier_mapping(c).sequence;
        if (rulesAtom != None) {
            query.rulesAsked_ = true;
            query.rules_ =
                xcb_get_property(c, 0, DefaultRootWindow(display),
                                 static_cast<xcb_atom_t>(rulesAtom), XCB_ATOM_STRING, 0, 1024)
                    .sequence;
        }
    }
    return query;
}

std::optional<ServerKeyboardState> ServerKeyboardQuery::take() {
    if (display_ == nullptr) {
        return std::nullopt;
    }
    xcb_connection_t* c = XGetXCBConnection(std::exchange(display_, nullptr));
    const auto keymap = takeReply<xcb_query_keymap_reply_t>(c, xcb_query_keymap_cookie_t{keymap_},
                                                            xcb_query_keymap_reply);
    const auto state = takeReply<xcb_xkb_get_state_reply_t>(c, xcb_xkb_get_state_cookie_t{state_},
                                                            xcb_xkb_get_state_reply);
    ServerKeyboardState result;
    if (withMappingSummary_) {
        const auto syms = takeReply<xcb_get_keyboard_mapping_reply_t>(
            c, xcb_get_keyboard_mapping_cookie_t{syms_}, xcb_get_keyboard_mapping_reply);
        const auto mods = takeReply<xcb_get_modifier_mapping_reply_t>(
            c, xcb_get_modifier_mapping_cookie_t{mods_}, xcb_get_modifier_mapping_reply);
        const auto rules =
            rulesAsked_ ? takeReply<xcb_get_property_reply_t>(c, xcb_get_property_cookie_t{rules_},
                                                              xcb_get_property_reply)
                        : nullptr;
        if (syms && mods) {
            std::string& summary = result.mappingSummary;
            summary = std::to_string(minKeycode_) + "+" + std::to_string(keycodeCount_) + "x" +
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
    if (!keymap || !state) {
        return std::nullopt;
    }
    std::copy(std::begin(keymap->keys), std::end(keymap->keys), result.keysDown.begin());
    result.group = state->lockedGroup;
    result.lockedMods = state->lockedMods;
    return result;
}

std::optional<ServerKeyboardState> queryServerKeyboard(Display* display, bool withMappingSummary) {
    auto query = ServerKeyboardQuery::send(display, withMappingSummary);
    auto state = query.take();
    // Events that came in ahead of the replies wait in XCB's queue, where Xlib's queue
    // length does not count them: a caller that watches the socket would miss them until the
    // server sent something else. Moved over now.
    if (display != nullptr) {
        XPending(display);
    }
    return state;
}

} // namespace qz::platform::x11
