#include "platform/wayland/WaylandInputSourcesKeymap.h"

namespace qz::platform::wayland {

GrabKeymapCopy::GrabKeymapCopy() : context_(x11::newXkbContext()) {}

bool GrabKeymapCopy::update(const KeyboardFacts& facts) {
    // Only the pointer is compared: the shared object itself is never touched here.
    auto current = facts.keymap();
    if (current == seen_) {
        return false;
    }
    seen_ = std::move(current);
    keymap_.reset();
    const std::string text = facts.keymapText();
    if (seen_ && context_ && !text.empty()) {
        keymap_ = x11::adoptKeymap(xkb_keymap_new_from_string(
            context_.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
    return true;
}

} // namespace qz::platform::wayland
