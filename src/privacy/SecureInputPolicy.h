#pragma once

#include "platform/Accessibility.h"

namespace qz::privacy {

// Never type into a password field, nor while secure keyboard entry is on
// unless the focused control can be inspected. Callable from any thread.
class SecureInputPolicy {
  public:
    explicit SecureInputPolicy(platform::Accessibility& accessibility);
    bool isFocusedElementSecure();
    bool canWrite();
    // Another program holds the keyboard (on X11 a foreign keyboard grab): what is typed
    // goes to it, not to the focused field. Cheap enough for every key press.
    bool isKeyboardCapturedElsewhere();

  private:
    platform::Accessibility& accessibility_;
};

} // namespace qz::privacy
