#pragma once

// Our own X connections for the desktop services. Windows of other clients can
// vanish between two requests, so protocol errors on these connections are
// counted and ignored instead of ending the process (Xlib's default).

#include <X11/Xlib.h>
#include <memory>
#include <string>

namespace qz::platform::x11 {

struct DisplayCloser {
    void operator()(Display* display) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens a connection ("" = $DISPLAY) whose protocol errors are ignored; nullptr on failure.
// Errors of other connections still reach the handler that was installed before.
DisplayPtr openQuietDisplay(const std::string& name);

// Protocol errors seen on a connection opened by openQuietDisplay.
unsigned long protocolErrors(Display* display);

struct XFreeDeleter {
    void operator()(void* data) const {
        if (data != nullptr) {
            XFree(data);
        }
    }
};
template <class T> using XPtr = std::unique_ptr<T, XFreeDeleter>;

} // namespace qz::platform::x11
