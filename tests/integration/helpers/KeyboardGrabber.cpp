// Holds the keyboard as a screen locker or a password prompt does
// (XGrabKeyboard) and prints, unbuffered, every character it is typed, with
// BackSpace as "<BS>"; ends on Return. "grabbed" on the first line says the
// grab is held. Where it grabs: "--override-redirect" on a window the window
// manager never sees (as most lockers), "--root" on the root window; by default
// on a managed window.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    const char* where = argc > 1 ? argv[1] : "";
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    Window window = DefaultRootWindow(display);
    if (std::strcmp(where, "--root") != 0) {
        window = XCreateSimpleWindow(display, window, 0, 0, 200, 50, 0, 0, 0);
        if (std::strcmp(where, "--override-redirect") == 0) {
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
        }
        XMapRaised(display, window);
    }
    XSelectInput(display, window, KeyPressMask);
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
