#pragma once

// Keymaps as a compositor hands them to the grab: compiled from names, sent as text.

#include "platform/wayland/KeyboardFacts.h"
#include "platform/x11/XkbHandles.h"

#include <cstdlib>
#include <string>

namespace qz::testing {

struct GrabKeymap {
    platform::x11::XkbKeymapPtr keymap;
    std::string text;
};

inline GrabKeymap grabKeymap(const char* layouts, const char* variants = "",
                             const char* options = "") {
    const auto context = platform::x11::newXkbContext();
    const xkb_rule_names names{nullptr, "pc105", layouts, variants, options};
    GrabKeymap out;
    out.keymap = platform::x11::adoptKeymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (out.keymap) {
        char* text = xkb_keymap_get_as_string(out.keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
        out.text = text;
        std::free(text);
    }
    return out;
}

inline void sendKeymap(platform::wayland::KeyboardFacts& facts, const GrabKeymap& keymap) {
    facts.setKeymap(keymap.keymap, keymap.text);
}

} // namespace qz::testing
