#include "platform/x11/DeviceGrabBatch.h"

#include "platform/x11/XcbReply.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <cstdint>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace qz::platform::x11 {
namespace {

constexpr std::uint32_t bit(int eventType) {
    return std::uint32_t{1} << eventType;
}

} // namespace

std::vector<int> grabDevicesAtOnce(Display* display, unsigned long window,
                                   std::span<const InputDevice> devices,
                                   const std::function<void()>& sendAlongside) {
    std::vector<int> granted;
    if (display == nullptr || devices.empty()) {
        return granted;
    }
    xcb_connection_t* c = XGetXCBConnection(display);
    const std::uint32_t keyMask = bit(XI_KeyPress) | bit(XI_KeyRelease);
    const std::uint32_t pointerMask = bit(XI_ButtonPress) | bit(XI_ButtonRelease) | bit(XI_Motion);
    std::vector<xcb_input_xi_grab_device_cookie_t> cookies;
    cookies.reserve(devices.size());
    for (const InputDevice& device : devices) {
        // Asynchronous: a synchronous slave grab loses the keys queued while frozen
        // when it ends.
        cookies.push_back(xcb_input_xi_grab_device(
            c, static_cast<xcb_window_t>(window), XCB_CURRENT_TIME, XCB_NONE,
            static_cast<xcb_input_device_id_t>(device.id), XCB_INPUT_GRAB_MODE_22_ASYNC,
            XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_OWNER_NO_OWNER, 1,
            device.keyboard ? &keyMask : &pointerMask));
    }
    if (sendAlongside) {
        sendAlongside();
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        const auto reply = takeReply<xcb_input_xi_grab_device_reply_t>(
            c, cookies[i], xcb_input_xi_grab_device_reply);
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            granted.push_back(devices[i].id);
        }
    }
    // Events that came in ahead of the replies wait in XCB's queue, where Xlib's queue
    // length does not count them: moved over, so that the caller's scan and its socket
    // watch see them.
    XPending(display);
    return granted;
}

} // namespace qz::platform::x11
