#pragma once

// Which input devices are XTEST devices (the server's virtual devices for
// synthesized events). Only their events can be ours.

#include <set>

typedef struct _XDisplay Display;

namespace qz::platform::x11 {

class X11XTestDevices {
  public:
    // Reads the device list (one round trip).
    void refresh(Display* display);
    bool contains(int deviceId) const { return ids_.contains(deviceId); }

  private:
    std::set<int> ids_;
};

} // namespace qz::platform::x11
