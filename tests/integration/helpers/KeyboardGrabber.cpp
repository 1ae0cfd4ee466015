// Holds the keyboard as a screen locker or a password prompt does
// (XGrabKeyboard) and prints, unbuffered, every character it is typed, with
// BackSpace as "<BS>"; ends on Return. "grabbed" on the first line says the
// grab is held.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <chrono>
#include <cstdio>
#include <thread>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 50, 0, 0, 0);
    XSelectInput(display, window, KeyPressMask);
    XMapRaised(display, window);
    XSync(display, False);
    bool grabbed = false;
    for (int i = 0; i < 100 && !grabbed; ++i) {
        grabbed = XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync,
                                CurrentTime) == GrabSuccess;
        if (!grabbed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!grabbed) {
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("grabbed\n");
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress) {
            continue;
        }
        char text[32] = {};
        KeySym keysym = NoSymbol;
        const int n = XLookupString(&event.xkey, text, sizeof text - 1, &keysym, nullptr);
        if (keysym == XK_Return) {
            break;
        }
        if (keysym == XK_BackSpace) {
            std::printf("<BS>");
        } else if (n > 0) {
            std::fwrite(text, 1, static_cast<std::size_t>(n), stdout);
        }
    }
    XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return 0;
}
