/*
 * Rebuilds the set of XTEST device ids by searching the names in the server's device list. The set
 * is cleared first, so removed devices do not linger and a failed query leaves it empty.
 */
#include "platform/x11/X11XTestDevices.h"

#include <X11/extensions/XInput2.h>
#include <string_view>

namespace qz::platform::x11 {

void X11XTestDevices::refresh(Display* display) {
    ids_.clear();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        // The server names them "Virtual core XTEST keyboard" / "… pointer".
        const std::string_view name = devices[i].name != nullptr ? devices[i].name : "";
        if (name.find("XTEST") != std::string_view::npos) {
            ids_.insert(devices[i].deviceid);
        }
    }
    if (devices != nullptr) {
        XIFreeDeviceInfo(devices);
    }
}

} // namespace qz::platform::x11
