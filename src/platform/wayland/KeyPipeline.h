#pragma once

// The order keys leave the input method in. Every event of the keyboard grab enters
// here in arrival order; a key press waits for the main thread's verdict (pass, drop,
// or held until the replacement is typed), everything behind it waits with it, and
// a replacement's keys go out between the keys that caused it and the ones typed
// after. Nothing here talks to the compositor or knows threads beyond the ticket a
// press shares with the main thread: the input method's thread drives it, with its
// clock's time passed in.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace qz::platform::wayland {

// The four fields of a wl_keyboard / virtual keyboard modifiers event.
struct ModifierState {
    std::uint32_t depressed = 0;
    std::uint32_t latched = 0;
    std::uint32_t locked = 0;
    std::uint32_t group = 0;
    bool operator==(const ModifierState&) const = default;
};

enum class Verdict { pass, drop, held };

// Shared by a press and the main thread's message about it: whichever side marks it
// first decides whether the main thread's answer still counts.
class PressTicket {
  public:
    // The main thread takes up this delivery of the press; false when it was passed
    // without an answer already, or delivered again since.
    bool claim(std::uint32_t round) { return swap(round, open, claimed); }
    bool claimedBy(std::uint32_t round) const { return word_.load() == pack(round, claimed); }
    // Passed on without an answer.
    bool closed(std::uint32_t round) const { return word_.load() == pack(round, closed_); }
    // The input method gives up waiting for an answer; false when the main thread took it.
    bool close(std::uint32_t round) { return swap(round, open, closed_); }
    // A held press delivered once more: a new round, open again.
    std::uint32_t reopen() {
        const std::uint32_t round = static_cast<std::uint32_t>(word_.load() >> 2) + 1;
        word_.store(pack(round, open));
        return round;
    }

  private:
    static constexpr std::uint64_t open = 0, claimed = 1, closed_ = 2;
    static std::uint64_t pack(std::uint32_t round, std::uint64_t status) {
        return (std::uint64_t{round} << 2) | status;
    }
    bool swap(std::uint32_t round, std::uint64_t from, std::uint64_t to) {
        std::uint64_t expected = pack(round, from);
        return word_.compare_exchange_strong(expected, pack(round, to));
    }
    std::atomic<std::uint64_t> word_{0};
};

// One virtual keyboard request of a replacement.
struct TypedAction {
    enum class Kind { key, modifiers } kind = Kind::key;
    std::uint32_t key = 0; // evdev code
    bool down = false;
    ModifierState modifiers;
};

class KeyPipeline {
  public:
    // An answer this late lets the key pass.
    static constexpr double answerWait = 0.03;
    // A main thread that took a press up but has not answered it yet.
    static constexpr double claimedWait = 0.2;
    // Held keys go on by themselves after this long.
    static constexpr double holdLimit = 3.0;

    // A press the main thread is asked about.
    struct Delivery {
        std::uint64_t id = 0;
        std::uint32_t round = 0;
        std::uint32_t key = 0;
        std::uint32_t timeMs = 0;
        bool again = false; // held, now delivered once more
        std::shared_ptr<PressTicket> ticket;
    };
    struct Port {
        std::function<void(std::uint32_t key, bool down, std::uint32_t timeMs)> sendKey;
        std::function<void(const ModifierState&)> sendModifiers;
        std::function<void(const Delivery&)> deliver;
        // Every held key of a release was delivered again.
        std::function<void()> redelivered;
        // A key reached the application that the main thread never judged.
        std::function<void()> passedUnjudged;
    };

    explicit KeyPipeline(Port port);

    // Entries from the grab, in its order. A modifier key's press needs no verdict.
    std::uint64_t press(std::uint32_t key, std::uint32_t timeMs, double now,
                        bool needsVerdict = true);
    void release(std::uint32_t key, std::uint32_t timeMs);
    void modifiers(const ModifierState& state);

    // From the main thread.
    void answer(std::uint64_t id, std::uint32_t round, Verdict verdict, double now);
    // Held keys are judged again in the layout active now (group): they go out in it too,
    // also when the grab reported the switch only after they were typed.
    void releaseHeld(double now, std::optional<std::uint32_t> group = std::nullopt);
    // A replacement: typed once every press up to fence is answered, between the
    // keys before and after it. The user's keys down are let go first, and the
    // user's modifiers are back afterwards.
    void type(std::uint64_t fence, std::vector<TypedAction> actions);

    // The layout was switched outside the grab: what a replacement restores afterwards.
    void assumeUserGroup(std::uint32_t group) { userModifiers_.group = group; }

    // Lets overdue presses pass.
    void tick(double now);
    std::optional<double> nextDeadline() const;

    // The latest press sent to the application; read on any thread.
    std::uint64_t lastSentPress() const { return lastSentPress_.load(); }
    // The modifiers last sent for the user (what a replacement restores).
    const ModifierState& userModifiers() const { return userModifiers_; }
    bool idle() const { return entries_.empty() && jobs_.empty(); }

  private:
    enum class Kind { press, release, modifiers };
    enum class State { waiting, pass, drop, held };
    struct Entry {
        std::uint64_t id = 0;
        Kind kind = Kind::press;
        State state = State::pass;
        std::uint32_t key = 0;
        std::uint32_t timeMs = 0;
        std::uint32_t round = 0;
        double deadline = 0;
        bool extended = false; // the main thread was answering at the first deadline
        ModifierState modifiers;
        std::optional<std::uint32_t> group; // judged again in this layout
        std::shared_ptr<PressTicket> ticket;
    };
    struct Job {
        std::uint64_t fence = 0;
        std::vector<TypedAction> actions;
    };

    Entry* find(std::uint64_t id);
    bool fenceReached(std::uint64_t fence) const;
    bool jobMayRun(std::uint64_t fence) const;
    void runJob(const Job& job);
    void sendModifiers(const ModifierState& state);
    void pump();

    Port port_;
    std::deque<Entry> entries_;
    std::deque<Job> jobs_;
    std::uint64_t nextId_ = 1;
    std::set<std::uint32_t> sentDown_; // keys the application has seen pressed
    ModifierState userModifiers_;
    ModifierState sentModifiers_; // what the application reads keys with now
    std::atomic<std::uint64_t> lastSentPress_{0};
};

} // namespace qz::platform::wayland
