/*
 * Turns key presses into the text they type, running each one through xkbcommon's compose state
 * machine. A press either contributes to a sequence and yields nothing, completes one and yields
 * the composed text, or falls back to the key's own text. The sequence lives in compose_ between
 * calls, so presses must arrive in typing order.
 */
#include "platform/x11/XkbTypedText.h"

#include "platform/x11/XkbCompose.h"

namespace qz::platform::x11 {

XkbTypedText::XkbTypedText() : context_(newXkbContext()) {
    table_ = loadComposeTable(context_.get());
    if (table_) {
        compose_.reset(xkb_compose_state_new(table_.get(), XKB_COMPOSE_STATE_NO_FLAGS));
    }
}

std::string XkbTypedText::plain(xkb_state* state, unsigned keycode) {
    if (state == nullptr) {
        return {};
    }
    char buffer[64] = {};
    xkb_state_key_get_utf8(state, keycode, buffer, sizeof buffer);
    return buffer;
}

std::string XkbTypedText::press(xkb_state* state, unsigned keycode) {
    if (state == nullptr) {
        return {};
    }
    // Without a compose table each key simply types its own text.
    if (!compose_) {
        return plain(state, keycode);
    }
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, keycode);
    // Modifier keysyms are ignored by the feed, so pressing Shift between a dead key and its
    // letter leaves the sequence intact.
    if (xkb_compose_state_feed(compose_.get(), keysym) == XKB_COMPOSE_FEED_IGNORED) {
        return plain(state, keycode);
    }
    switch (xkb_compose_state_get_status(compose_.get())) {
    case XKB_COMPOSE_COMPOSING:
        return {};
    case XKB_COMPOSE_COMPOSED: {
        char buffer[64] = {};
        xkb_compose_state_get_utf8(compose_.get(), buffer, sizeof buffer);
        xkb_compose_state_reset(compose_.get());
        return buffer;
    }
    // The key that breaks a sequence types nothing itself.
    case XKB_COMPOSE_CANCELLED:
        xkb_compose_state_reset(compose_.get());
        return {};
    case XKB_COMPOSE_NOTHING:
    default:
        return plain(state, keycode);
    }
}

void XkbTypedText::reset() {
    if (compose_) {
        xkb_compose_state_reset(compose_.get());
    }
}

} // namespace qz::platform::x11
