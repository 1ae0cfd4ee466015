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

std::uint64_t SyntheticLedger::noteKeyboardFrozen() {
    const std::lock_guard lock(mutex_);
    return ++frozenTicket_;
}

void SyntheticLedger::noteKeyboardThawed() {
    {
        const std::lock_guard lock(mutex_);
        thawedTicket_ = frozenTicket_;
    }
    thawed_.notify_all();
}

bool SyntheticLedger::waitUntilThawed(std::uint64_t ticket, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return thawed_.wait_for(lock, bound, [&] { return thawedTicket_ >= ticket; });
}

void SyntheticLedger::dropExpired(double now) {
    while (!entries_.empty() && now - entries_.front().time > lifetime) {
        entries_.pop_front();
    }
}

void SyntheticLedger::handOver(const HoldSnapshot& snapshot) {
    const std::lock_guard lock(mutex_);
    snapshot_ = snapshot;
}

HoldSnapshot SyntheticLedger::takeHoldSnapshot() {
    const std::lock_guard lock(mutex_);
    HoldSnapshot snapshot = std::exchange(snapshot_, {});
    if (snapshot.serverState && clock_.now() - snapshot.serverStateAskedAt > serverStateLifetime) {
        snapshot.serverState.reset();
    }
    return snapshot;
}

void SyntheticLedger::noteGroupRequested(std::optional<unsigned> group) {
    if (!group) {
        const std::lock_guard lock(mutex_);
        snapshot_.serverState.reset();
    }
    requestedGroup_ = group ? int(*group) : -1;
}

} // namespace qz::platform::x11
