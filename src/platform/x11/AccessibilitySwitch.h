#pragma once

// Turns on the desktop's accessibility for applications, as screen readers do: the
// org.a11y.Status IsEnabled property of the accessibility bus launcher, on the session
// bus. GTK applications expose their widgets anyway; Qt, Chromium and Electron only
// while it is on, and without that a password field there cannot be told from an
// ordinary one. The previous value is put back when we changed it.

#include <chrono>
#include <memory>

namespace qz::platform::x11 {

class AccessibilitySwitch {
  public:
    AccessibilitySwitch();
    ~AccessibilitySwitch(); // restores
    AccessibilitySwitch(const AccessibilitySwitch&) = delete;
    AccessibilitySwitch& operator=(const AccessibilitySwitch&) = delete;

    // Switches it on unless it is on; true when it is on now. Waits up to callTimeout
    // for each of the two calls on the session bus.
    bool enable();
    // Switches it off again if enable() switched it on; otherwise nothing.
    void restore();
    bool changedIt() const { return changed_; }

    static constexpr std::chrono::milliseconds callTimeout{1000};

  private:
    struct Bus;
    std::unique_ptr<Bus> bus_;
    bool changed_ = false;
};

// The property as the session bus reports it now; false when it cannot be read.
bool desktopAccessibilityEnabled();

} // namespace qz::platform::x11
