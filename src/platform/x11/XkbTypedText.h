#pragma once

// The text a key press types, given the keyboard state before the press, with
// dead keys and compose sequences resolved the way applications resolve them:
// a dead key types nothing, the key after it the composed character.

#include "platform/x11/XkbHandles.h"

#include <string>

namespace qz::platform::x11 {

class XkbTypedText {
  public:
    XkbTypedText();
    // The text of a user's press; advances the compose sequence.
    std::string press(xkb_state* state, unsigned keycode);
    // The key's own text, ignoring (and not touching) any sequence in progress.
    static std::string plain(xkb_state* state, unsigned keycode);
    // Abandons a sequence in progress (the user clicked, or a shortcut was pressed).
    void reset();

  private:
    XkbContextPtr context_;
    XkbComposeTablePtr table_;
    XkbComposeStatePtr compose_;
};

} // namespace qz::platform::x11
