#pragma once

// Which key presses the desktop's input hook can keep from the application. On X11
// a key is dropped only when it was grabbed before it was pressed: Return, keypad
// Enter and Tab always (without Control, Alt or Super: those combinations belong to
// others), Esc while an undo is possible, and the extra hotkey once it was claimed.
// The fake desktop checks the engine's answers against this, so no scenario can pass
// on a drop the real desktop cannot make.

#include "fakes/FakeInputHook.h"
#include "platform/InputHook.h"

namespace qz::fakes {

inline bool hookCanDrop(const FakeInputHook& hook, const platform::KeyEvent& event) {
    constexpr platform::ModifierFlags shortcutModifiers =
        platform::Modifier::control | platform::Modifier::alt | platform::Modifier::super;
    const bool plain = (event.flags & shortcutModifiers) == 0;
    switch (event.keyCode) {
    case KEY_ENTER:
    case KEY_KPENTER:
    case KEY_TAB:
        if (plain) {
            return true;
        }
        break;
    case KEY_ESC:
        if (plain && hook.escapeConsumable) {
            return true;
        }
        break;
    default:
        break;
    }
    constexpr platform::ModifierFlags hotkeyModifiers =
        shortcutModifiers | platform::Modifier::shift;
    return hook.hotkey && hook.hotkey->keyCode == event.keyCode &&
           (event.flags & hotkeyModifiers) == hook.hotkey->modifiers;
}

} // namespace qz::fakes
