#include "integration/DesktopSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <fstream>
#include <thread>

namespace qz::testing {
namespace {

using namespace std::chrono_literals;

// Windows come and go while the scene looks at them: a request about one that
// has just closed must not end the test process (Xlib's default handler exits).
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

std::string activeWindowClass(Display* display) {
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) != Success ||
        data == nullptr || count == 0) {
        if (data != nullptr) {
            XFree(data);
        }
        return {};
    }
    const Window window = *reinterpret_cast<Window*>(data);
    XFree(data);
    XClassHint hint{};
    std::string result;
    if (window != 0 && XGetClassHint(display, window, &hint) != 0) {
        result = hint.res_class != nullptr ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return result;
}

} // namespace

DesktopSession::DesktopSession(const std::string& configJson, KeyPath keys)
    : x_({.layouts = "us,ru", .keys = keys, .windowManager = true, .sessionBus = true}) {
    XSetErrorHandler(ignoreXErrors);
    if (!x_.ok()) {
        error_ = "X display: " + x_.error();
        return;
    }
    for (const char* dir : {"config/QZ Reraduvu", "data", "state", "run"}) {
        std::filesystem::create_directories(home_ / dir);
    }
    std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    if (!configJson.empty()) {
        std::ofstream(home_ / "config/QZ Reraduvu/config.json") << configJson;
    }
    typist_ = std::make_unique<Typist>(x_.keyboardDisplay(), x_.display());
    if (!typist_->ok()) {
        error_ = "typist cannot open the display";
    }
}

DesktopSession::~DesktopSession() {
    if (appOut_ >= 0) {
        x_.collect(app_, appOut_, 100);
    }
    x_.end(program_);
}

bool DesktopSession::startApplication(const std::vector<std::string>& argv,
                                      const std::string& windowClass) {
    app_ = x_.spawnCapturing(argv, {}, &appOut_);
    return app_ > 0 && waitForActiveClass(windowClass);
}

bool DesktopSession::startProgram() {
    const std::string home = home_.path().string();
    program_ = x_.spawn({QZ_PROGRAM},
                        {"XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
                         "XDG_STATE_HOME=" + home + "/state", "XDG_RUNTIME_DIR=" + home + "/run",
                         std::string("QZ_RERADUVU_DATA_DIR=") + QZ_DATA_DIR,
                         // A closed port: the update check fails at once, off the network.
                         "QZ_RERADUVU_UPDATE_URL=https://127.0.0.1:1/"});
    return program_ > 0 && waitForLog("engine: перехват клавиатуры запущен", 20000);
}

std::string DesktopSession::finishApplication(bool pressReturn) {
    if (pressReturn) {
        typist_->tap("Return");
    }
    const std::string out = x_.collect(app_, appOut_, 5000);
    appOut_ = -1;
    return out;
}

std::string DesktopSession::log() const {
    std::ifstream in(home_ / "state/QZ Reraduvu/QZ-Reraduvu.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool DesktopSession::waitForLog(const std::string& text, int timeoutMs, int pollMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (log().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return false;
}

bool DesktopSession::waitForActiveClass(const std::string& windowClass, int timeoutMs) {
    Display* display = XOpenDisplay(x_.display().c_str());
    if (display == nullptr) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        found = activeWindowClass(display) == windowClass;
        if (!found) {
            std::this_thread::sleep_for(50ms);
        }
    }
    XCloseDisplay(display);
    // GTK needs a moment after mapping before its entry takes keys.
    std::this_thread::sleep_for(300ms);
    return found;
}

void DesktopSession::settle(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace qz::testing
