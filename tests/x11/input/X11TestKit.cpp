#include "x11/input/X11TestKit.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

namespace qz::testing {
namespace {

constexpr unsigned shiftKeycode = 50;

} // namespace

void syncWithServer(Display* display) {
    XSync(display, False);
}

X11Typist::X11Typist(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

X11Typist::~X11Typist() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void X11Typist::key(unsigned keycode, bool press) {
    XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
    XSync(display_, False);
}

void X11Typist::tap(unsigned keycode, bool shift) {
    if (shift) {
        key(shiftKeycode, true);
    }
    key(keycode, true);
    key(keycode, false);
    if (shift) {
        key(shiftKeycode, false);
    }
}

void X11Typist::click() {
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

void X11Typist::lockGroup(unsigned group) {
    XkbLockGroup(display_, XkbUseCoreKbd, group);
    XSync(display_, False);
}

void X11Typist::setRepeatDelay(unsigned milliseconds) {
    XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, milliseconds, 30);
    XSync(display_, False);
}

bool X11Typist::grabKeyboard() {
    const int status = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    XSync(display_, False);
    return status == GrabSuccess;
}

void X11Typist::ungrabKeyboard() {
    XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
}

void X11Typist::grabKey(unsigned keycode, unsigned modifiers) {
    XGrabKey(display_, static_cast<int>(keycode), modifiers, DefaultRootWindow(display_), False,
             GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
}

X11TestWindow::X11TestWindow(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (display_ == nullptr) {
        return;
    }
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 200, 100, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
    // Keep Xlib's copy of the keymap current, as toolkits keep theirs.
    int opcode = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    XkbQueryExtension(display_, &opcode, &xkbEventBase_, &error, &major, &minor);
    XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
}

X11TestWindow::~X11TestWindow() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

bool X11TestWindow::show() {
    XMapWindow(display_, window_);
    XSync(display_, False);
    for (int i = 0; i < 200; ++i) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window_, &attributes);
        if (attributes.map_state == IsViewable) {
            XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
            XSync(display_, False);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int X11TestWindow::fd() const {
    return ConnectionNumber(display_);
}

void X11TestWindow::pump() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == xkbEventBase_) {
            const auto& xkb = reinterpret_cast<const XkbAnyEvent&>(event);
            if (xkb.xkb_type == XkbMapNotify) {
                XkbRefreshKeyboardMapping(reinterpret_cast<XkbMapNotifyEvent*>(&event));
            }
            continue;
        }
        if (event.type != KeyPress) {
            continue;
        }
        char bytes[32];
        KeySym keysym = NoSymbol;
        XLookupString(&event.xkey, bytes, sizeof bytes, &keysym, nullptr);
        if (keysym == XK_Return || keysym == XK_KP_Enter) {
            ++returns_;
            text_ += "\n";
        } else if (keysym == XK_Escape) {
            ++escapes_;
        } else if (keysym == XK_BackSpace) {
            // Drop one UTF-8 character.
            while (!text_.empty() && (static_cast<unsigned char>(text_.back()) & 0xC0) == 0x80) {
                text_.pop_back();
            }
            if (!text_.empty()) {
                text_.pop_back();
            }
        } else {
            char utf8[16] = {};
            if (xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), utf8, sizeof utf8) > 1 &&
                static_cast<unsigned char>(utf8[0]) >= 0x20) {
                text_ += utf8;
            }
        }
    }
}

void X11TestWindow::clear() {
    text_.clear();
    returns_ = 0;
    escapes_ = 0;
}

RestartableXServer::RestartableXServer() {
    for (int n = 600 + static_cast<int>(::getpid() % 300); n < 1000; ++n) {
        if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
            display_ = ":" + std::to_string(n);
            return;
        }
    }
}

RestartableXServer::~RestartableXServer() {
    stop();
}

bool RestartableXServer::start() {
    if (display_.empty() || pid_ > 0) {
        return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        ::execlp("Xvfb", "Xvfb", display_.c_str(), "-noreset", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 100; ++i) {
        if (Display* probe = XOpenDisplay(display_.c_str())) {
            XCloseDisplay(probe);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void RestartableXServer::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool setDeviceEnabled(const std::string& display, const std::string& name, bool enabled) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (dpy == nullptr) {
        return false;
    }
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(dpy, XIAllDevices, &count);
    int id = -1;
    for (int i = 0; i < count; ++i) {
        if (devices[i].name != nullptr && name == devices[i].name) {
            id = devices[i].deviceid;
        }
    }
    XIFreeDeviceInfo(devices);
    if (id >= 0) {
        unsigned char value = enabled ? 1 : 0;
        XIChangeProperty(dpy, id, XInternAtom(dpy, "Device Enabled", False), XA_INTEGER, 8,
                         XIPropModeReplace, &value, 1);
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
    return id >= 0;
}

} // namespace qz::testing
