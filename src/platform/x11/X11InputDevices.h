#pragma once

// The server's input devices as the hook needs them: which are XTEST devices (the
// server's virtual devices for synthesized events; only their events can be ours),
// and which are physical keyboards and pointers (held during a replacement). Read
// at start and on each hierarchy change, so that holding needs no round trip for it.

#include <set>
#include <vector>

typedef struct _XDisplay Display;

namespace qz::platform::x11 {

struct InputDevice {
    int id = 0;
    bool keyboard = false; // else a pointer
};

class X11InputDevices {
  public:
    // Reads the device list (one round trip).
    void refresh(Display* display);
    bool isXTest(int deviceId) const { return xtest_.contains(deviceId); }
    // Enabled slave keyboards and pointers that are not XTEST devices.
    const std::vector<InputDevice>& physical() const { return physical_; }

  private:
    std::set<int> xtest_;
    std::vector<InputDevice> physical_;
};

} // namespace qz::platform::x11
