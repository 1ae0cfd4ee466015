#pragma once

// Where a character is on the keyboard: its key, the layout (group) to lock and
// the modifiers to hold (Shift, the third-level shift), from an xkbcommon keymap,
// checked against the locked modifiers (Caps Lock, NumLock) of the moment.

#include "platform/x11/XkbHandles.h"

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qz::platform::x11 {

struct KeyStroke {
    unsigned keycode = 0;
    xkb_layout_index_t layout = 0;
    unsigned modifiers = 0; // X modifier bits to hold
};

class XkbCharacterKeys {
  public:
    explicit XkbCharacterKeys(XkbKeymapPtr keymap);

    // How to type c; a stroke in the preferred layout when there is one. lockedMods are
    // the X modifier bits locked on the keyboard now.
    std::optional<KeyStroke> find(char32_t c, xkb_layout_index_t preferred, unsigned lockedMods);
    // The key that, held in this layout, sets exactly this modifier bit.
    std::optional<unsigned> modifierKey(unsigned modifierBit, xkb_layout_index_t layout) const;
    // Keycodes that type nothing in any layout, free for temporary mappings; the highest
    // (least likely to be wanted) first, at most a few.
    const std::vector<unsigned>& spareKeycodes() const { return spares_; }

  private:
    struct Position {
        unsigned keycode;
        xkb_layout_index_t layout;
    };
    void index();

    XkbKeymapPtr keymap_;
    XkbStatePtr scratch_;
    std::unordered_map<char32_t, std::vector<Position>> positions_;
    // (layout, modifier bit) → the key that sets it.
    std::map<std::pair<xkb_layout_index_t, unsigned>, unsigned> modifierKeys_;
    std::vector<unsigned> spares_;
};

} // namespace qz::platform::x11
