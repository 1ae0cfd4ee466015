#include "platform/x11/AutorepeatGuard.h"

namespace qz::platform::x11 {

namespace {
// Measured on Xnest: a repeat's release and press carry the same server time or
// one 1 ms apart; a human release and press of one key are tens of ms apart.
constexpr std::uint64_t kRepeatPairMs = 3;
} // namespace

AutorepeatGuard::AutorepeatGuard(platform::MainQueue& mainQueue, std::function<void()> onHeld)
    : mainQueue_(mainQueue), onHeld_(std::move(onHeld)) {}

AutorepeatGuard::~AutorepeatGuard() {
    reset();
}

void AutorepeatGuard::pressed(unsigned keycode, std::uint64_t serverTimeMs,
                              std::optional<double> repeatDelay) {
    const bool repeatPair = lastRelease_ && lastRelease_->keycode == keycode &&
                            serverTimeMs >= lastRelease_->atMs &&
                            serverTimeMs - lastRelease_->atMs <= kRepeatPairMs;
    // Only the last pressed key repeats.
    reset();
    if (!repeatDelay) {
        return;
    }
    held_ = Held{keycode, serverTimeMs, *repeatDelay, false};
    if (repeatPair) {
        report();
    }
    // reset() and the destructor cancel the timer, so it never outlives the guard.
    timer_ = mainQueue_.postAfter(*repeatDelay, [this] {
        timer_.reset();
        report();
    });
}

void AutorepeatGuard::released(unsigned keycode, std::uint64_t serverTimeMs, bool physical) {
    if (held_ && held_->keycode == keycode) {
        const double heldFor = static_cast<double>(serverTimeMs - held_->pressedAtMs) / 1000.0;
        if (serverTimeMs >= held_->pressedAtMs && heldFor >= held_->delay) {
            report();
        }
        reset();
    }
    if (physical) {
        lastRelease_ = Release{keycode, serverTimeMs};
    }
}

void AutorepeatGuard::reset() {
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    held_.reset();
    lastRelease_.reset();
}

void AutorepeatGuard::report() {
    if (!held_ || held_->reported) {
        return;
    }
    held_->reported = true;
    if (onHeld_) {
        onHeld_();
    }
}

} // namespace qz::platform::x11
