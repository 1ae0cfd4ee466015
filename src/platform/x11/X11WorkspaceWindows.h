#pragma once

// Facts about other clients' windows, read from their properties. Every call is
// a round trip; a window that vanished simply has no properties.

#include <X11/Xlib.h>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qz::platform::x11 {

struct WindowProperty {
    Atom type = None;
    int format = 0;                   // 8, 16 or 32
    std::string bytes;                // format 8
    std::vector<unsigned long> longs; // format 32 (Xlib hands these out as longs)
};

// The whole property, or none when it is missing or larger than maxBytes.
std::optional<WindowProperty> readProperty(Display* display, Window window, Atom property,
                                           bool deleteAfter = false,
                                           std::size_t maxBytes = std::size_t{1} << 20);

// A format-8 text property (STRING or UTF8_STRING); none when missing or empty.
std::optional<std::string> textProperty(Display* display, Window window, const char* name);

// A WINDOW or CARDINAL property's first value; none when missing or zero.
std::optional<unsigned long> cardinalProperty(Display* display, Window window, const char* name);

// The class part of WM_CLASS ("XTerm" of "xterm", "XTerm").
std::optional<std::string> wmClassClass(Display* display, Window window);

// The top-level client window (the one with WM_STATE) that contains this window, or the
// one inside it when it is a window manager's frame, or without a window manager the
// top-level window itself; none for the root.
std::optional<Window> clientWindowOf(Display* display, Window window);

// The client window that has the keyboard focus: the focus window itself, or, when focus
// follows the pointer (no window manager), the client window under the pointer.
std::optional<Window> focusedClientWindow(Display* display);

} // namespace qz::platform::x11
