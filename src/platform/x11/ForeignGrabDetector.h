#pragma once

// Whether another client holds an active keyboard grab (a screen locker, a password
// prompt, an open menu): then what the user types goes to that client, and nothing may
// be buffered, judged or typed. Asked on every key press, so the answer comes from
// events, not from a probe: a thread of its own watches the focus events of the root
// window and of the focused window on its own connection; the server sends the focused
// window FocusOut with mode NotifyGrab when a grab begins and FocusIn with NotifyUngrab
// when it ends, whoever grabbed. Our own grabs (the input hook's, answered within
// milliseconds) cause the same pairs: a grab counts only once it has lasted
// ownGrabGrace. A grab that lasts is confirmed with one probe (a keyboard grab of our
// own, released in the same batch: it takes nothing from the user when the keyboard is
// taken, and only the server's handling of two requests when it is free), because a
// focused window that goes away takes its Ungrab event with it. Callable from any thread.
// Measured on Xvfb: 7 ns per answer without a grab, 0.1 ms for the confirming probe,
// 0.12 µs while a confirmed grab is reused.
// Measured with xtrlock, i3lock -n, xsecurelock and an XGrabKeyboard on an
// override-redirect window or on the root (Xvfb 21.1, Debian 12):
// - focus PointerRoot, no window manager: the root gets FocusOut (NotifyGrab, detail
//   NotifyPointer), FocusOut (NotifyGrab, NotifyPointerRoot), FocusIn (NotifyGrab,
//   NotifyNonlinear or NonlinearVirtual); at the end the same three with NotifyUngrab.
// - openbox, an application focused: xtrlock's grab gives the focused window FocusOut
//   (NotifyGrab, NotifyNonlinear), FocusIn (NotifyUngrab) at the end; i3lock grabs on the
//   root (focused window FocusOut NotifyGrab/Ancestor, root FocusIn NotifyGrab/Inferior),
//   then moves the focus while grabbed (NotifyWhileGrabbed), and the root gets FocusOut
//   (NotifyUngrab) at its end.
// - throughout each grab the probe's XGrabKeyboard answers AlreadyGrabbed; XGetInputFocus
//   is no sign (it stays PointerRoot or the application's window for most lockers).

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct xcb_connection_t;

namespace qz::platform::x11 {

class ForeignGrabDetector {
  public:
    // displayName "" = $DISPLAY.
    explicit ForeignGrabDetector(const std::string& displayName = {});
    ~ForeignGrabDetector(); // stops the watching thread
    ForeignGrabDetector(const ForeignGrabDetector&) = delete;
    ForeignGrabDetector& operator=(const ForeignGrabDetector&) = delete;

    bool isConnected() const { return connection_ != nullptr && watcher_.joinable(); }

    // True while another client holds the keyboard. False when it cannot be told.
    bool isKeyboardGrabbed();

    // Our own passive grabs end as soon as the engine answers the key.
    static constexpr std::chrono::milliseconds ownGrabGrace{100};
    // A confirmed grab is believed this long before it is probed again.
    static constexpr std::chrono::milliseconds reuseFor{100};

  private:
    using SteadyClock = std::chrono::steady_clock;
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const;
    };
    using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

    void watch();
    void followFocus();
    bool probe();

    Connection connection_; // probes, under mutex_
    Connection events_;     // the watching thread's
    unsigned int root_ = 0;
    unsigned int watchedFocus_ = 0; // the focused window whose focus events we get
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread watcher_;

    // Nanoseconds of the steady clock when the grab began; 0 when no grab is seen.
    std::atomic<std::int64_t> grabbedSince_{0};

    std::mutex mutex_;
    bool lastAnswer_ = false;
    SteadyClock::time_point lastProbe_{};
};

} // namespace qz::platform::x11
