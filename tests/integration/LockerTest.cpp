// Screen lockers and other programs that hold the keyboard: what is typed into them is
// never kept, judged, logged or retyped, and nothing is carried over once they let go.

// clang-format off
// gtest before Xlib: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on

#include "integration/DesktopSession.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace qz::testing {
namespace {

using namespace std::chrono_literals;

struct Locker {
    const char* name;
    std::vector<std::string> argv;
    // Focus on no window when it starts (PointerRoot), instead of on the application.
    bool noFocus;
    KeyPath keys = KeyPath::nested;
};

// xtrlock starts only for a user with a password: it gets one in a mount namespace of
// its own, where a throw-away shadow file stands in for /etc/shadow.
// xtrlock needs a private mount namespace; some machines refuse user namespaces.
bool privateMountsAllowed() {
    return std::system("unshare --map-root-user --mount true >/dev/null 2>&1") == 0;
}

std::vector<std::string> xtrlock(const std::string& shadow) {
    return {"unshare", "--map-root-user",
            "--mount", "sh",
            "-c",      "mount --bind \"$0\" /etc/shadow && exec xtrlock",
            shadow};
}

// Waits until another client holds the keyboard: first the server's FocusOut/FocusIn with
// mode NotifyGrab (passive), then an attempt to grab, which cannot succeed any more.
bool waitForLock(const std::string& displayName, Window watched,
                 const std::function<void()>& lock) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        return false;
    }
    XSelectInput(display, watched, FocusChangeMask);
    XSync(display, False);
    lock();
    bool grabSeen = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!grabSeen && std::chrono::steady_clock::now() < deadline) {
        while (!grabSeen && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            grabSeen = (event.type == FocusIn || event.type == FocusOut) &&
                       event.xfocus.mode == NotifyGrab;
        }
        std::this_thread::sleep_for(20ms);
    }
    bool held = false;
    while (grabSeen && !held && std::chrono::steady_clock::now() < deadline) {
        held = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                             GrabModeAsync, CurrentTime) == AlreadyGrabbed;
        if (!held) {
            XUngrabKeyboard(display, CurrentTime);
            std::this_thread::sleep_for(50ms);
        }
    }
    XCloseDisplay(display);
    return held;
}

// Focus on no window, as on a desktop where nothing is active; returns the root.
Window focusNothing(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.c_str());
    const Window root = DefaultRootWindow(display);
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return root;
}

Window focusedWindow(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.c_str());
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    XCloseDisplay(display);
    return focus;
}

class Lockers : public ::testing::TestWithParam<Locker> {
  protected:
    std::unique_ptr<DesktopSession> session_;
};

TEST_P(Lockers, TakeNothingWhileLockedAndLeaveNoWordBehind) {
    const Locker& locker = GetParam();
    session_ = std::make_unique<DesktopSession>(std::string(), locker.keys);
    ASSERT_TRUE(session_->ok()) << session_->error();
    ASSERT_TRUE(session_->startApplication(
        {"zenity", "--entry", "--title=First", "--text=Проверка"}, "Zenity"));
    ASSERT_TRUE(session_->startProgram()) << session_->log();
    Typist& typist = session_->typist();
    XvfbSession& x = session_->x();
    const std::string& display = x.display();

    TempDir dir;
    const std::string shadow = (dir / "shadow").string();
    // A hash of a word nobody types here: the locker stays locked until it is ended.
    std::ofstream(shadow)
        << "root:$6$qzlocker$QWzK6qWdWv0f1oCx1B1yQw3nJ8oQkGvG3mY2lV0wXo5Q1rYv6mQ0m"
           "cY1WlGm6vQ8b3iJ8kY1o9fB2aE5r7gH0.:19000:0:99999:7:::\n";
    std::vector<std::string> argv = locker.argv;
    if (argv.front() == "xtrlock") {
        if (!privateMountsAllowed()) {
            GTEST_SKIP() << "this machine allows no private mount namespace for xtrlock";
        }
        argv = xtrlock(shadow);
    }
    const Window watched = locker.noFocus ? focusNothing(display) : focusedWindow(display);
    pid_t pid = -1;
    ASSERT_TRUE(waitForLock(display, watched, [&] { pid = x.spawn(argv); }))
        << locker.name << " did not take the keyboard";

    // A passphrase ("пароль" on the other layout), then the start of a word the locker
    // is given last: none of it may be judged now or when the next key comes.
    typist.typeKeys("gfhjkm ghbdtn");
    DesktopSession::settle();
    EXPECT_EQ(typist.group(), 0);
    x.end(pid);
    DesktopSession::settle(500);
    if (locker.noFocus) {
        ASSERT_EQ(x.run({"xdotool", "search", "--name", "^First$", "windowactivate", "--sync"}), 0);
        DesktopSession::settle(300);
    }

    typist.typeKeys(" ghbdtn "); // control: a wrong-layout word after the lock is fixed
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), " привет \n");
    const std::string log = session_->log();
    EXPECT_EQ(log.find("gfhjkm"), std::string::npos) << log;
    EXPECT_EQ(log.find("пароль"), std::string::npos) << log;
    EXPECT_EQ(log.find("auto:"), log.rfind("auto:")) << log; // the control's line alone
    EXPECT_NE(log.find("auto: «ghbdtn» → «привет»"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, Lockers,
    ::testing::Values(
        Locker{"Xtrlock", {"xtrlock"}, false},
        Locker{"XtrlockTypedThroughXtest", {"xtrlock"}, false, KeyPath::xtest},
        Locker{"I3lock", {"i3lock", "-n"}, false},
        Locker{"I3lockWithNothingFocusedTypedThroughXtest", {"i3lock", "-n"}, true, KeyPath::xtest},
        Locker{"XsecurelockWithNothingFocused", {"xsecurelock"}, true},
        Locker{"OverrideRedirectGrab", {QZ_KEYBOARD_GRABBER, "--override-redirect"}, false},
        Locker{"RootGrabWithNothingFocused", {QZ_KEYBOARD_GRABBER, "--root"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qz::testing
