#pragma once

#include "platform/Accessibility.h"

namespace qz::layouts {

// Never type into a password field, nor while secure keyboard entry is on
// unless the focused control can be inspected. Callable from any thread.
class SecureInputPolicy {
  public:
    explicit SecureInputPolicy(platform::Accessibility& accessibility);
    bool isFocusedElementSecure();
    bool canWrite();

  private:
    platform::Accessibility& accessibility_;
};

} // namespace qz::layouts
