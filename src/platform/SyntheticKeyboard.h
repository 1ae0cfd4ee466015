#pragma once

#include "platform/KeyCodes.h"

#include <string>

namespace qz::platform {

// Posts keyboard events that the input hook recognises as this process's own.
// Used only from the synthetic-typing queue.
class SyntheticKeyboard {
  public:
    virtual ~SyntheticKeyboard() = default;
    // Prepares one replacement job (fresh event state, the trigger key released);
    // false when nothing may be typed now (for example another program grabbed the keyboard).
    virtual bool beginJob() = 0;
    virtual void endJob() = 0;
    // One key down or up with exactly these modifiers; an event that cannot be made is skipped.
    virtual void postKey(KeyCode keyCode, bool down, ModifierFlags flags) = 0;
    // Types this text (UTF-8), character by character.
    virtual void postText(const std::string& text) = 0;
};

} // namespace qz::platform
