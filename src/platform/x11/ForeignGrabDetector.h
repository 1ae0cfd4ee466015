#pragma once

// Whether another client holds an active keyboard grab (a password prompt, a screen
// locker): then nothing may be typed. Probes with a keyboard grab of its own on its own
// connection; grab and release go out in one batch, so the keyboard is ours for the
// server's handling of two requests, not for a round trip: a key typed just then would
// be lost. Callable from any thread; answers are reused for a short while.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

struct xcb_connection_t;

namespace qz::platform::x11 {

class ForeignGrabDetector {
  public:
    // displayName "" = $DISPLAY.
    explicit ForeignGrabDetector(const std::string& displayName = {});
    ~ForeignGrabDetector();
    ForeignGrabDetector(const ForeignGrabDetector&) = delete;
    ForeignGrabDetector& operator=(const ForeignGrabDetector&) = delete;

    bool isConnected() const { return connection_ != nullptr; }

    // True while some client holds the keyboard (our own process's grabs included: the
    // server cannot tell them apart). False when it cannot be told.
    bool isKeyboardGrabbed();

    static constexpr std::chrono::milliseconds reuseFor{100};

    static constexpr int ownGrabRetries = 5;
    static constexpr std::chrono::milliseconds ownGrabPause{10};

  private:
    bool probe();

    struct Disconnect {
        void operator()(xcb_connection_t* connection) const;
    };
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    unsigned int root_ = 0;
    std::mutex mutex_;
    bool lastAnswer_ = false;
    std::chrono::steady_clock::time_point lastProbe_{};
    bool probed_ = false;
};

} // namespace qz::platform::x11
