/*
 * Puts one process-wide Xlib error handler in place that counts and swallows errors of registered
 * connections and hands the rest to the handler before it. Opening a connection registers it with
 * a count of zero, and closing removes it. The mutex guards this table.
 */
#include "platform/x11/X11WorkspaceDisplay.h"

#include <map>
#include <mutex>

namespace qz::platform::x11 {
namespace {

std::mutex registryMutex;
std::map<Display*, unsigned long>& quietDisplays() {
    static std::map<Display*, unsigned long> displays;
    return displays;
}
XErrorHandler previousHandler = nullptr;

int quietHandler(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(registryMutex);
        auto& displays = quietDisplays();
        if (const auto it = displays.find(display); it != displays.end()) {
            ++it->second;
            return 0;
        }
    }
    // Called with the registry lock already released, so the other handler may use these functions
    // itself.
    return previousHandler != nullptr ? previousHandler(display, event) : 0;
}

void installHandlerOnce() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = XSetErrorHandler(quietHandler); });
}

} // namespace

void DisplayCloser::operator()(Display* display) const {
    if (display == nullptr) {
        return;
    }
    // Collect late errors while still registered; a new connection may reuse the address.
    XSync(display, False);
    {
        std::lock_guard lock(registryMutex);
        quietDisplays().erase(display);
    }
    XCloseDisplay(display);
}

DisplayPtr openQuietDisplay(const std::string& name) {
    installHandlerOnce();
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (display == nullptr) {
        return nullptr;
    }
    std::lock_guard lock(registryMutex);
    quietDisplays()[display] = 0;
    return DisplayPtr(display);
}

unsigned long protocolErrors(Display* display) {
    std::lock_guard lock(registryMutex);
    const auto it = quietDisplays().find(display);
    return it == quietDisplays().end() ? 0 : it->second;
}

} // namespace qz::platform::x11
