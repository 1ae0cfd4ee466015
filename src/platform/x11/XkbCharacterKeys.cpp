/*
 * Inverts a keymap: indexes once which keys and layouts carry each character, then answers lookups
 * from that table. The table only narrows the choice; a lookup tries each candidate with real
 * modifier combinations in a scratch state and accepts what actually yields the character.
 * Indexing also collects unused keycodes and the keys that set Shift or Mod5. Lookups change the
 * scratch state, so they must not run at the same time.
 */
#include "platform/x11/XkbCharacterKeys.h"

#include <X11/X.h>
#include <algorithm>

namespace qz::platform::x11 {

// A null keymap leaves the tables empty, so every lookup returns none.
XkbCharacterKeys::XkbCharacterKeys(XkbKeymapPtr keymap) : keymap_(std::move(keymap)) {
    if (keymap_) {
        scratch_.reset(xkb_state_new(keymap_.get()));
        index();
    }
}

void XkbCharacterKeys::index() {
    xkb_keymap* km = keymap_.get();
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(km);
    const xkb_keycode_t min = xkb_keymap_min_keycode(km);
    const xkb_keycode_t max = xkb_keymap_max_keycode(km);
    // X keycodes are 8..255; keymaps compiled from names go beyond.
    for (xkb_keycode_t key = std::max<xkb_keycode_t>(min, 8);
         key <= std::min<xkb_keycode_t>(max, 255); ++key) {
        if (xkb_keymap_num_layouts_for_key(km, key) == 0) {
            // Inserted at the front, so the highest keycodes come first and survive the cut below:
            // 93, 97 and 250 are kept as 250, 97, 93.
            spares_.insert(spares_.begin(), key);
            continue;
        }
        for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
            // For a key with fewer layouts than the keymap, xkbcommon maps the layout into the
            // key's range, so such a key is indexed under every layout.
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(km, key, layout);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                const xkb_keysym_t* syms = nullptr;
                // Levels with no keysym or with several are skipped, as only a single one can
                // stand for one character.
                if (xkb_keymap_key_get_syms_by_level(km, key, layout, level, &syms) != 1) {
                    continue;
                }
                if (level == 0) {
                    // Modifier keys: what holding the key alone sets in this layout.
                    xkb_state_update_mask(scratch_.get(), 0, 0, 0, 0, 0, layout);
                    xkb_state_update_key(scratch_.get(), key, XKB_KEY_DOWN);
                    const auto mods =
                        xkb_state_serialize_mods(scratch_.get(), XKB_STATE_MODS_DEPRESSED);
                    xkb_state_update_key(scratch_.get(), key, XKB_KEY_UP);
                    // An exact match, so a key that sets further modifiers as well is not taken.
                    // The first key found in a layout is kept, which is the one with the lowest
                    // keycode.
                    if (mods == ShiftMask || mods == Mod5Mask) {
                        modifierKeys_.try_emplace({layout, mods}, key);
                    }
                }
                const char32_t c = xkb_keysym_to_utf32(syms[0]);
                if (c == 0) {
                    continue;
                }
                auto& list = positions_[c];
                // Levels are not stored, so a key that carries the character on two levels of a
                // layout is listed once.
                const bool known = std::any_of(list.begin(), list.end(), [&](const Position& p) {
                    return p.keycode == key && p.layout == layout;
                });
                if (!known) {
                    list.push_back({key, layout});
                }
            }
        }
    }
    constexpr std::size_t maxSpares = 4;
    if (spares_.size() > maxSpares) {
        spares_.resize(maxSpares);
    }
}

std::optional<KeyStroke> XkbCharacterKeys::find(char32_t c, xkb_layout_index_t preferred,
                                                unsigned lockedMods) {
    if (c == U'\n') {
        c = U'\r'; // the Return key's character
    }
    const auto it = positions_.find(c);
    if (it == positions_.end() || !scratch_) {
        return std::nullopt;
    }
    auto candidates = it->second;
    // Puts the preferred layout first to avoid a needless layout change; the stable sort keeps the
    // rest in keycode order. It works on a copy, leaving the table as it was.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [preferred](const Position& a, const Position& b) {
                         return (a.layout == preferred) > (b.layout == preferred);
                     });
    for (const auto& p : candidates) {
        const auto level3 = modifierKey(Mod5Mask, p.layout);
        // Ordered from no modifier to both, so the plainest stroke wins. Mod5 combinations need a
        // key that sets Mod5 in this layout.
        for (const unsigned mods :
             {0u, unsigned{ShiftMask}, unsigned{Mod5Mask}, unsigned{ShiftMask | Mod5Mask}}) {
            if ((mods & Mod5Mask) != 0 && !level3) {
                continue;
            }
            // Locked modifiers take part in the trial. With Caps Lock on, an ordinary letter key
            // gives "A" without modifiers, so a lookup of "a" goes on to Shift, which gives "a".
            xkb_state_update_mask(scratch_.get(), mods, 0, lockedMods, 0, 0, p.layout);
            if (xkb_state_key_get_utf32(scratch_.get(), p.keycode) == c) {
                return KeyStroke{p.keycode, p.layout, mods};
            }
        }
    }
    return std::nullopt;
}

std::optional<unsigned> XkbCharacterKeys::modifierKey(unsigned modifierBit,
                                                      xkb_layout_index_t layout) const {
    const auto it = modifierKeys_.find({layout, modifierBit});
    if (it == modifierKeys_.end()) {
        return std::nullopt;
    }
    return it->second;
}

} // namespace qz::platform::x11
