#include "platform/x11/X11Display.h"

#include "log/Log.h"
#include "platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <mutex>

namespace qz::platform::x11 {

void initXlib() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        X11Errors::install();
    });
}

std::unique_ptr<X11Display> X11Display::open(const std::string& name) {
    initXlib();
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (display == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<X11Display>(new X11Display(display));
}

X11Display::X11Display(Display* display) : display_(display) {
    X11Errors::adopt(display_);
    XSetIOErrorExitHandler(display_, &X11Display::onIOErrorExit, this);
}

int X11Display::fd() const {
    return ConnectionNumber(display_);
}

unsigned long X11Display::root() const {
    return DefaultRootWindow(display_);
}

std::string X11Display::name() const {
    return DisplayString(display_);
}

X11Display::~X11Display() {
    X11Errors::release(display_);
    XCloseDisplay(display_);
}

void X11Display::onIOErrorExit(Display*, void* self) {
    auto* connection = static_cast<X11Display*>(self);
    if (!connection->lost_.exchange(true)) {
        qzLog("x11: соединение с X-сервером потеряно");
    }
}

} // namespace qz::platform::x11
