#pragma once

// This thread's own copy of the grab's keymap. The input method's thread uses the
// shared keymap object, and xkbcommon counts references without locks, so other
// threads compile the same text into a keymap of their own (only when it changes).

#include "platform/wayland/KeyboardFacts.h"
#include "platform/x11/XkbHandles.h"

namespace qz::platform::wayland {

class GrabKeymapCopy {
  public:
    GrabKeymapCopy();

    // Follows the facts' keymap; true when the copy changed.
    bool update(const KeyboardFacts& facts);
    // None before the first keymap or when its text does not compile.
    const x11::XkbKeymapPtr& keymap() const { return keymap_; }

  private:
    x11::XkbContextPtr context_;
    x11::XkbKeymapPtr seen_; // the facts' keymap the copy was made from
    x11::XkbKeymapPtr keymap_;
};

} // namespace qz::platform::wayland
