/*
 * Reads properties of other clients' windows and walks the window tree to find the client window
 * that a given window belongs to. The text, number and class readers share one property read and
 * then check the format they need. The tree walk climbs towards the root looking for WM_STATE, and
 * turns downwards only when it reaches a top-level window without it. Memory from Xlib goes to an
 * owner right after each call, so early returns do not leak it.
 */
#include "platform/x11/X11WorkspaceWindows.h"

#include "platform/x11/X11WorkspaceDisplay.h"

#include <X11/Xatom.h>

namespace qz::platform::x11 {
namespace {

// Counts levels below the frame: its children are the first and their great-grandchildren's
// generation is the last or fourth. The bound matters because each window visited costs round
// trips.
constexpr int maxSearchDepth = 4;

bool hasWmState(Display* display, Window window) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A length of 0 fetches no data, only the type, which is None when the property is missing.
    const int status = XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType,
                                          &type, &format, &count, &after, &data);
    XPtr<unsigned char> owned(data);
    return status == Success && type != None;
}

std::vector<Window> childrenOf(Display* display, Window window, Window* parent = nullptr) {
    Window root = None;
    Window up = None;
    Window* children = nullptr;
    unsigned int count = 0;
    // On failure the parent is not written, so a caller that asks for it must set it to None
    // beforehand.
    if (XQueryTree(display, window, &root, &up, &children, &count) == 0) {
        return {};
    }
    XPtr<Window> owned(children);
    if (parent != nullptr) {
        *parent = up;
    }
    // For a window without children Xlib gives a null pointer and a count of 0, which makes an
    // empty vector.
    return {children, children + count};
}

// Breadth-first, like a frame whose client sits a level or two below it.
std::optional<Window> clientBelow(Display* display, Window frame) {
    std::vector<Window> level = {frame};
    for (int depth = 0; depth < maxSearchDepth && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (const Window w : level) {
            for (const Window child : childrenOf(display, w)) {
                if (hasWmState(display, child)) {
                    return child;
                }
                next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

} // namespace

std::optional<WindowProperty> readProperty(Display* display, Window window, Atom property,
                                           bool deleteAfter, std::size_t maxBytes) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The request counts in units of 4 bytes, rounded up: 5 bytes ask for 2 units, and the default
    // of 1048576 bytes for 262144.
    const long maxLongs = static_cast<long>((maxBytes + 3) / 4);
    if (XGetWindowProperty(display, window, property, 0, maxLongs, deleteAfter ? True : False,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success) {
        return std::nullopt;
    }
    XPtr<unsigned char> owned(data);
    // Bytes left over mean the property exceeds the limit, and a cut-off value is refused. The
    // server deletes a property only when it was read to its end, so with deleteAfter such a
    // property stays.
    if (type == None || after > 0) {
        return std::nullopt;
    }
    WindowProperty result;
    result.type = type;
    result.format = format;
    if (format == 8) {
        // The count is in items of the property's format, so here it is bytes and below it is
        // shorts or longs.
        result.bytes.assign(reinterpret_cast<const char*>(data), count);
    } else if (format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        result.longs.assign(longs, longs + count);
    } else if (format == 16) {
        // 16-bit values are widened into the same vector as 32-bit ones, so a caller that accepts
        // only one of them must check the format.
        const auto* shorts = reinterpret_cast<const unsigned short*>(data);
        result.longs.assign(shorts, shorts + count);
    }
    return result;
}

std::optional<std::string> textProperty(Display* display, Window window, const char* name) {
    const auto property = readProperty(display, window, XInternAtom(display, name, False));
    if (!property || property->format != 8 || property->bytes.empty()) {
        return std::nullopt;
    }
    // Some clients include the terminating NUL.
    std::string text = property->bytes;
    // Removes NULs at the end only; those between the parts of a list remain. A text made of
    // nothing but NULs counts as missing.
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return text.empty() ? std::nullopt : std::optional(text);
}

std::optional<unsigned long> cardinalProperty(Display* display, Window window, const char* name) {
    const auto property = readProperty(display, window, XInternAtom(display, name, False));
    if (!property || property->format != 32 || property->longs.empty() ||
        property->longs.front() == 0) {
        return std::nullopt;
    }
    return property->longs.front();
}

std::optional<std::string> wmClassClass(Display* display, Window window) {
    const auto property = readProperty(display, window, XA_WM_CLASS);
    if (!property || property->format != 8) {
        return std::nullopt;
    }
    // "instance\0class\0"
    const std::string& bytes = property->bytes;
    const auto split = bytes.find('\0');
    if (split == std::string::npos) {
        return std::nullopt;
    }
    // For "xterm\0XTerm\0" the split is at 5, the rest from 6 on is "XTerm\0", and cutting at its
    // NUL leaves "XTerm". A missing final NUL is accepted.
    std::string cls = bytes.substr(split + 1);
    if (const auto end = cls.find('\0'); end != std::string::npos) {
        cls.resize(end);
    }
    return cls.empty() ? std::nullopt : std::optional(cls);
}

// Climbs from the window, itself included, and the nearest one with WM_STATE wins. A focused
// widget inside an application thus leads to its top-level window even when a frame surrounds
// that.
std::optional<Window> clientWindowOf(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    Window current = window;
    while (current != None && current != root) {
        if (hasWmState(display, current)) {
            return current;
        }
        // Stays None when the window has vanished and the query fails, which ends the loop with no
        // result instead of repeating it.
        Window parent = None;
        childrenOf(display, current, &parent);
        if (parent == root) {
            // A window manager's frame holds the client; without a window manager nobody
            // sets WM_STATE and the top-level window is the client itself.
            return clientBelow(display, current).value_or(current);
        }
        current = parent;
    }
    return std::nullopt;
}

std::optional<Window> focusedClientWindow(Display* display) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    // PointerRoot and None are special values, not windows, and the root belongs to no client. In
    // these cases the pointer decides.
    if (focus != PointerRoot && focus != None && focus != root) {
        return clientWindowOf(display, focus);
    }
    Window rootReturn = None;
    Window child = None;
    int rx = 0;
    int ry = 0;
    int wx = 0;
    int wy = 0;
    unsigned int mask = 0;
    // Asked of the root, the query returns the top-level window under the pointer. It gives none
    // over the bare background, and fails when the pointer is on another screen.
    if (!XQueryPointer(display, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) ||
        child == None) {
        return std::nullopt;
    }
    return clientWindowOf(display, child);
}

} // namespace qz::platform::x11
