#include "platform/x11/X11ErrorTrap.h"

#include "log/Log.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace qz::platform::x11 {
namespace {

struct Trap {
    Display* display = nullptr;
    int firstError = Success;
};

struct Expected {
    Display* display;
    unsigned long first;
    unsigned long last;
    std::function<void(unsigned long, int)> onError;
};

struct Registry {
    std::mutex mutex;
    std::vector<Display*> adopted;
    std::vector<Trap> traps;
    std::vector<Expected> expected;
    XErrorHandler previous = nullptr;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Under r.mutex.
void forgetHandled(Registry& r, Display* display) {
    const unsigned long handled = LastKnownRequestProcessed(display);
    std::erase_if(r.expected,
                  [&](const Expected& e) { return e.display == display && e.last < handled; });
}

int onError(Display* display, XErrorEvent* error) {
    auto& r = registry();
    XErrorHandler chain = nullptr;
    std::function<void(unsigned long, int)> expectedBy;
    {
        std::lock_guard lock(r.mutex);
        forgetHandled(r, display);
        for (const auto& e : r.expected) {
            if (e.display == display && error->serial >= e.first && error->serial <= e.last) {
                expectedBy = e.onError;
            }
        }
    }
    if (expectedBy) {
        expectedBy(error->serial, error->error_code);
        return 0;
    }
    {
        std::lock_guard lock(r.mutex);
        for (auto& trap : r.traps) {
            if (trap.display == display) {
                if (trap.firstError == Success) {
                    trap.firstError = error->error_code;
                }
                return 0;
            }
        }
        if (std::find(r.adopted.begin(), r.adopted.end(), display) == r.adopted.end()) {
            chain = r.previous;
        }
    }
    if (chain != nullptr) {
        return chain(display, error);
    }
    qzLog("x11: X error " + std::to_string(error->error_code) + " on request " +
          std::to_string(error->request_code) + "." + std::to_string(error->minor_code));
    return 0;
}

int onIOError(Display*) {
    // The connection's own exit handler decides what happens next.
    return 0;
}

} // namespace

namespace X11Errors {

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        // XSetErrorHandler(nullptr) puts Xlib's default (exiting) handler back and
        // returns what was there; a default previous handler is not chained.
        const XErrorHandler previous = XSetErrorHandler(nullptr);
        const XErrorHandler xlibDefault = XSetErrorHandler(onError);
        registry().previous = previous == xlibDefault ? nullptr : previous;
        XSetIOErrorHandler(onIOError);
    });
}

void adopt(Display* display) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.adopted.push_back(display);
}

void release(Display* display) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.adopted, display);
    std::erase_if(r.traps, [display](const Trap& t) { return t.display == display; });
    std::erase_if(r.expected, [display](const Expected& e) { return e.display == display; });
}

void expect(Display* display, unsigned long first, unsigned long last,
            std::function<void(unsigned long request, int errorCode)> onError) {
    install();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    forgetHandled(r, display);
    r.expected.push_back({display, first, last, std::move(onError)});
}

} // namespace X11Errors

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display) {
    X11Errors::install();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.traps.push_back({display, Success});
}

X11ErrorTrap::~X11ErrorTrap() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = std::find_if(r.traps.begin(), r.traps.end(),
                                 [this](const Trap& t) { return t.display == display_; });
    if (it != r.traps.end()) {
        r.traps.erase(it);
    }
}

int X11ErrorTrap::sync() {
    XSync(display_, False);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& trap : r.traps) {
        if (trap.display == display_) {
            return trap.firstError;
        }
    }
    return Success;
}

} // namespace qz::platform::x11
