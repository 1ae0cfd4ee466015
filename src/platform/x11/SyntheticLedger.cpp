#include "platform/x11/SyntheticLedger.h"

#include <utility>

namespace qz::platform::x11 {

void SyntheticLedger::record(unsigned keycode, bool press, bool optional, bool replayed) {
    const double now = clock_.now();
    std::lock_guard lock(mutex_);
    dropExpired(now);
    entries_.push_back({keycode, press, optional, replayed, now});
}

Claim SyntheticLedger::claimKind(unsigned keycode, bool press) {
    const double now = clock_.now();
    std::lock_guard lock(mutex_);
    dropExpired(now);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->keycode == keycode && it->press == press) {
            const Claim kind = it->replayed ? Claim::replayed : Claim::own;
            entries_.erase(entries_.begin(), it + 1);
            return kind;
        }
        if (!it->optional) {
            return Claim::notOurs;
        }
    }
    return Claim::notOurs;
}

void SyntheticLedger::dropExpired(double now) {
    while (!entries_.empty() && now - entries_.front().time > lifetime) {
        entries_.pop_front();
    }
}

void SyntheticLedger::noteServerState(const ServerKeyboardState& state, double askedAt) {
    const std::lock_guard lock(mutex_);
    serverState_ = state;
    serverStateTime_ = askedAt;
}

std::optional<ServerKeyboardState> SyntheticLedger::takeServerState() {
    const std::lock_guard lock(mutex_);
    auto state = std::exchange(serverState_, std::nullopt);
    if (state && clock_.now() - serverStateTime_ > serverStateLifetime) {
        return std::nullopt;
    }
    return state;
}

void SyntheticLedger::noteGroupRequested(std::optional<unsigned> group) {
    if (!group) {
        const std::lock_guard lock(mutex_);
        serverState_.reset();
    }
    requestedGroup_ = group ? int(*group) : -1;
}

} // namespace qz::platform::x11
