#pragma once

// Which key events are our own. The synthetic keyboard records each event just
// before it injects it; the hook, seeing a raw event from the XTEST device,
// checks it against the oldest record. The server keeps the order of one
// client's events, so our events arrive in record order; the user's come in
// between and do not match. Records nobody claims expire. An event the server
// may drop (releasing a key another device holds) is recorded as optional, so a
// missing one does not hold up the records behind it. The user's keys that were
// held during a replacement and are delivered afterwards go through XTest too:
// they are recorded as replayed, and stay the user's typing.

#include "platform/Clock.h"
#include "platform/x11/ServerKeyboardQuery.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace qz::platform::x11 {

enum class Claim { notOurs, own, replayed };

// What the hold (the hook's side) found when it began holding the keys for a replacement,
// handed to the replacement's typing job.
struct HoldSnapshot {
    // Server time of the key press that ended the word being replaced: a click after it,
    // before the replacement is typed, has moved the caret away from the word. 0: none.
    std::uint64_t triggerTime = 0;
    // Key presses the server handled before the keys were held wait, unhandled, in the
    // hook's queue: the job lets the hook handle them before it types.
    bool keysWaiting = false;
    // A click the server handled after that key press, before the pointers were held,
    // waits in the hook's queue too: the caret has moved, the replacement is not typed.
    bool clickWaiting = false;
    // The server's keyboard as the hook read it in the round trip of the hold's grab, once
    // the grab had taken effect, or behind the held keys it last handed on: the user's keys
    // cannot change it any more, so the job types without a round trip of its own. None:
    // the job asks the server.
    std::optional<ServerKeyboardState> serverState;
    // When the server state's requests went out (the ledger's clock): fresh from then.
    double serverStateAskedAt = 0;
    // Not 0: the hold began while the key being answered held the keyboard frozen (its
    // passive grab is synchronous). Keys the user pressed meanwhile wait in the server and
    // change its keyboard only at the thaw (a Shift there capitalised an Esc undo), so the
    // job waits for the thaw with this ticket and then asks the server itself.
    std::uint64_t frozenTicket = 0;
};

class SyntheticLedger {
  public:
    static constexpr double lifetime = 0.5;
    // Older than this, a state read at the hold is not used: the job asks the server.
    static constexpr double serverStateLifetime = 0.05;

    explicit SyntheticLedger(const platform::Clock& clock) : clock_(clock) {}

    double now() const { return clock_.now(); }

    // Called (from any thread) right before the event is sent.
    void record(unsigned keycode, bool press, bool optional = false, bool replayed = false);
    // Whether the event is the oldest record (then consumed), and of which kind.
    Claim claimKind(unsigned keycode, bool press);
    // True when the event is the oldest record and was typed by us, not replayed.
    bool claim(unsigned keycode, bool press) { return claimKind(keycode, press) == Claim::own; }

    // What the hold found as it began, for the replacement's job: replaces the one before,
    // and is taken once, by the job.
    void handOver(const HoldSnapshot& snapshot);
    // Its server state only while fresh (serverStateLifetime from when it was asked) and
    // not read before a confirmed layout lock.
    HoldSnapshot takeHoldSnapshot();
    // A layout (group) the main thread has locked and the server has not yet confirmed
    // (the layouts' side). The replacement that follows must type in it, and its job asks
    // the server on a connection of its own, which may be answered before that lock.
    // Once it is confirmed (or the group changed otherwise), a server state handed over
    // before that shows the old group and is dropped: the job asks the server. So a job
    // that reads the request first and takes the snapshot next never types in a stale group.
    void noteGroupRequested(std::optional<unsigned> group);
    std::optional<unsigned> requestedGroup() const {
        const int group = requestedGroup_;
        return group < 0 ? std::nullopt : std::optional<unsigned>(static_cast<unsigned>(group));
    }

    // The hook is answering a key its synchronous grab took: the keyboard is frozen until
    // it answers. Returns the ticket a job waits on.
    std::uint64_t noteKeyboardFrozen();
    // The hook's answer has been taken in by the server.
    void noteKeyboardThawed();
    // On the job's thread: until the thaw of that ticket, at most bound.
    bool waitUntilThawed(std::uint64_t ticket, std::chrono::milliseconds bound);

  private:
    struct Entry {
        unsigned keycode;
        bool press;
        bool optional;
        bool replayed;
        double time;
    };
    void dropExpired(double now);

    const platform::Clock& clock_;
    std::mutex mutex_;
    std::deque<Entry> entries_;
    HoldSnapshot snapshot_; // under mutex_
    std::atomic<int> requestedGroup_{-1};
    std::condition_variable thawed_;
    std::uint64_t frozenTicket_ = 0; // under mutex_
    std::uint64_t thawedTicket_ = 0; // under mutex_
};

} // namespace qz::platform::x11
