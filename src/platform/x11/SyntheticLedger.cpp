#include "platform/x11/SyntheticLedger.h"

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

} // namespace qz::platform::x11
