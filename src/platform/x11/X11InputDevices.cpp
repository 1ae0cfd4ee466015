#include "platform/x11/X11InputDevices.h"

#include <X11/extensions/XInput2.h>
#include <string_view>

namespace qz::platform::x11 {

void X11InputDevices::refresh(Display* display) {
    xtest_.clear();
    physical_.clear();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = devices[i];
        // The server names them "Virtual core XTEST keyboard" / "… pointer".
        const std::string_view name = d.name != nullptr ? d.name : "";
        if (name.find("XTEST") != std::string_view::npos) {
            xtest_.insert(d.deviceid);
        } else if ((d.use == XISlaveKeyboard || d.use == XISlavePointer) && d.enabled) {
            physical_.push_back({d.deviceid, d.use == XISlaveKeyboard});
        }
    }
    if (devices != nullptr) {
        XIFreeDeviceInfo(devices);
    }
}

} // namespace qz::platform::x11
