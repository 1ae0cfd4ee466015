// The display-free logic of the X11 input side: recognising our own events,
// noticing held keys, and finding where a character is on the keyboard.

#include "fakes/VirtualTime.h"
#include "platform/x11/AutorepeatGuard.h"
#include "platform/x11/KeyHold.h"
#include "platform/x11/SyntheticLedger.h"
#include "platform/x11/XkbCharacterKeys.h"
#include "platform/x11/XkbRulesNames.h"

#include <gtest/gtest.h>

namespace qz::platform::x11 {
namespace {

constexpr unsigned shiftMask = 1 << 0, lockMask = 1 << 1, mod5Mask = 1 << 7;

TEST(SyntheticLedgerTest, OurEventsAreClaimedInOrder) {
    fakes::VirtualClock clock;
    SyntheticLedger ledger(clock);
    ledger.record(22, true);
    ledger.record(22, false);
    // A user's key in between is not ours and leaves the records alone.
    EXPECT_FALSE(ledger.claim(38, true));
    EXPECT_FALSE(ledger.claim(22, false)); // not the oldest
    EXPECT_TRUE(ledger.claim(22, true));
    EXPECT_TRUE(ledger.claim(22, false));
    EXPECT_FALSE(ledger.claim(22, false)); // claimed once only
}

TEST(SyntheticLedgerTest, RecordsExpireAndOptionalOnesMayGoMissing) {
    fakes::VirtualClock clock;
    SyntheticLedger ledger(clock);
    ledger.record(50, false, true); // may be dropped by the server
    ledger.record(38, true);
    EXPECT_TRUE(ledger.claim(38, true));

    ledger.record(38, false);
    clock.set(clock.now() + SyntheticLedger::lifetime + 0.01);
    EXPECT_FALSE(ledger.claim(38, false));
}

TEST(SyntheticLedgerTest, ReplayedKeysAreTheUsers) {
    fakes::VirtualClock clock;
    SyntheticLedger ledger(clock);
    ledger.record(55, true, true, true);
    ledger.record(55, false, true, true);
    ledger.record(22, true);
    EXPECT_EQ(ledger.claimKind(55, true), Claim::replayed);
    EXPECT_FALSE(ledger.claim(55, false)); // consumed, but not typed by us
    EXPECT_EQ(ledger.claimKind(22, true), Claim::own);
    EXPECT_EQ(ledger.claimKind(22, true), Claim::notOurs);
}

TEST(SyntheticLedgerTest, TheHoldSnapshotIsTakenOnceItsKeyboardReadOnlyWhileFresh) {
    fakes::VirtualClock clock;
    SyntheticLedger ledger(clock);
    HoldSnapshot handed;
    handed.triggerTime = 42;
    handed.keysWaiting = true;
    handed.clickWaiting = true;
    handed.serverState.emplace().group = 1;
    handed.serverStateAskedAt = clock.now();
    ledger.handOver(handed);
    const auto taken = ledger.takeHoldSnapshot();
    ASSERT_TRUE(taken.serverState);
    EXPECT_EQ(taken.serverState->group, 1u);
    EXPECT_EQ(taken.triggerTime, 42u);
    EXPECT_TRUE(taken.keysWaiting);
    EXPECT_TRUE(taken.clickWaiting);
    const auto again = ledger.takeHoldSnapshot(); // once
    EXPECT_FALSE(again.serverState);
    EXPECT_EQ(again.triggerTime, 0u);
    EXPECT_FALSE(again.keysWaiting);
    EXPECT_FALSE(again.clickWaiting);

    // A later hold's snapshot replaces one whose job never came, whole.
    ledger.handOver(handed);
    ledger.handOver(HoldSnapshot{});
    EXPECT_FALSE(ledger.takeHoldSnapshot().keysWaiting);

    // Left over from a hold whose job never came: a later job asks the server.
    ledger.handOver(handed);
    clock.set(clock.now() + SyntheticLedger::serverStateLifetime + 0.01);
    const auto late = ledger.takeHoldSnapshot();
    EXPECT_FALSE(late.serverState);
    EXPECT_EQ(late.triggerTime, 42u); // only the keyboard read ages

    // Fresh by when its requests went out, not by when it was handed over.
    handed.serverStateAskedAt = clock.now() - SyntheticLedger::serverStateLifetime - 0.01;
    ledger.handOver(handed);
    EXPECT_FALSE(ledger.takeHoldSnapshot().serverState);

    // The main thread locked another group after the read, and has seen the lock confirmed
    // (which clears the request): the state shows the old group, the job asks the server.
    handed.serverStateAskedAt = clock.now();
    ledger.handOver(handed);
    ledger.noteGroupRequested(0u);
    ledger.noteGroupRequested(std::nullopt);
    const auto afterLock = ledger.takeHoldSnapshot();
    EXPECT_FALSE(afterLock.serverState);
    EXPECT_TRUE(afterLock.clickWaiting);
    // Not yet confirmed: the job reads the request, then takes the snapshot.
    ledger.handOver(handed);
    ledger.noteGroupRequested(0u);
    EXPECT_EQ(ledger.requestedGroup(), std::optional<unsigned>(0u));
    EXPECT_TRUE(ledger.takeHoldSnapshot().serverState);
}

// The physical keyboard's keys during a replacement, in virtual time; the port records
// what would go to the server.
class KeyHoldTest : public ::testing::Test {
  protected:
    static constexpr unsigned shift = 50, space = 65, v = 55, b = 56;

    KeyHold::Port port() {
        KeyHold::Port p;
        p.grab = [this] {
            ++grabs;
            return devices;
        };
        p.ungrab = [this] { ++ungrabs; };
        p.send = [this](unsigned keycode, bool press, bool replayed) {
            sent += (replayed ? "" : "own ") + std::to_string(keycode) + (press ? "+ " : "- ");
        };
        p.sendButton = [this](unsigned button, bool press, int x, int y) {
            sent += "b" + std::to_string(button) + (press ? "+" : "-") +
                    (x >= 0 ? "@" + std::to_string(x) + "," + std::to_string(y) : "") + " ";
        };
        p.moveTo = [this](int x, int y) {
            sent += "@" + std::to_string(x) + "," + std::to_string(y) + " ";
        };
        p.flush = [] {};
        p.isModifier = [](unsigned keycode) { return keycode == shift; };
        p.inputWaiting = [this] { return inputWaiting; };
        return p;
    }

    fakes::VirtualTime time;
    bool devices = true;
    bool inputWaiting = false;
    int grabs = 0;
    int ungrabs = 0;
    std::string sent;
    KeyHold hold{port(), time.mainQueue};
};

TEST_F(KeyHoldTest, HeldKeysArePressedAfterwardsInOrderAndTheGrabEndsWhenAllAreUp) {
    hold.noteKey(space, true); // the Space that ended the word
    ASSERT_TRUE(hold.begin());
    hold.onGrabbedKey(v, true, false);
    hold.onGrabbedKey(space, false, false); // taken by the grab: released through XTest
    hold.onGrabbedKey(v, false, false);
    hold.onGrabbedKey(b, true, false);
    hold.onGrabbedKey(b, true, true); // a repeat: the XTEST device repeats by itself
    EXPECT_EQ(sent, "");
    hold.end();
    EXPECT_EQ(sent, "55+ 65- 55- 56+ ");
    EXPECT_EQ(ungrabs, 0); // b is still down: later keys go straight through
    hold.onGrabbedKey(b, false, false);
    EXPECT_EQ(sent, "55+ 65- 55- 56+ 56- ");
    // The grab ends only after a quiet moment: a key then re-arms it.
    time.advance(KeyHold::quietBeforeUngrab * 0.9);
    hold.onGrabbedKey(v, true, false);
    hold.onGrabbedKey(v, false, false);
    time.advance(KeyHold::quietBeforeUngrab * 0.9);
    EXPECT_EQ(ungrabs, 0);
    time.advance(KeyHold::quietBeforeUngrab * 0.2);
    EXPECT_EQ(ungrabs, 1);
    EXPECT_EQ(sent, "55+ 65- 55- 56+ 56- 55+ 55- ");
    EXPECT_FALSE(hold.isGrabbed());
    // Sent to us before the server took in the ungrab: not lost, typed as a tap.
    hold.onGrabbedKey(v, true, false);
    EXPECT_EQ(sent, "55+ 65- 55- 56+ 56- 55+ 55- 55+ 55- ");
}

TEST_F(KeyHoldTest, AShiftHeldAcrossTheReplacementIsHeldAgain) {
    hold.noteKey(shift, true);
    ASSERT_TRUE(hold.begin());
    hold.onGrabbedKey(v, true, false);
    hold.onGrabbedKey(v, false, false);
    hold.end();
    // Pressed again before the held keys (which were typed with it), as our own event.
    EXPECT_EQ(sent, "own 50- own 50+ 55+ 55- ");
    EXPECT_TRUE(hold.isGrabbed());
    hold.onGrabbedKey(shift, false, false);
    EXPECT_EQ(sent, "own 50- own 50+ 55+ 55- 50- ");
    time.advance(KeyHold::quietBeforeUngrab);
    EXPECT_FALSE(hold.isGrabbed());

    // A Shift pressed just before the grab took effect, seen after the hold began.
    sent.clear();
    ASSERT_TRUE(hold.begin());
    hold.noteKey(shift, true);
    hold.onGrabbedKey(v, true, false);
    hold.onGrabbedKey(v, false, false);
    hold.onGrabbedKey(shift, false, false);
    hold.end();
    EXPECT_EQ(sent, "own 50- own 50+ 55+ 55- 50- ");
    time.advance(KeyHold::quietBeforeUngrab);
    EXPECT_FALSE(hold.isGrabbed());
}

// A main thread that was busy finds the quiet moment over and the grab's keys still unread:
// ungrabbing then would let the next keys overtake them.
TEST_F(KeyHoldTest, TheGrabStaysWhileItsKeysWaitUnread) {
    ASSERT_TRUE(hold.begin());
    hold.end();
    inputWaiting = true;
    time.advance(KeyHold::quietBeforeUngrab * 3);
    EXPECT_TRUE(hold.isGrabbed());
    hold.onGrabbedKey(shift, true, false);
    hold.onGrabbedKey(v, true, false);
    hold.onGrabbedKey(v, false, false);
    hold.onGrabbedKey(shift, false, false);
    inputWaiting = false;
    time.advance(KeyHold::quietBeforeUngrab * 1.5);
    EXPECT_FALSE(hold.isGrabbed());
    EXPECT_EQ(sent, "50+ 55+ 55- 50- ");
}

// A modifier the grab took just as it ended stays down until the user lets it go: made a
// tap, it would leave the next key without it ("Although" came out "although").
TEST_F(KeyHoldTest, AModifierSentAsTheGrabEndedStaysDownUntilReleased) {
    ASSERT_TRUE(hold.begin());
    hold.end();
    time.advance(KeyHold::quietBeforeUngrab * 1.5);
    ASSERT_FALSE(hold.isGrabbed());
    hold.onGrabbedKey(shift, true, false);
    EXPECT_EQ(sent, "50+ ");
    hold.noteKey(v, true); // typed with it, straight to the application
    hold.noteKey(v, false);
    hold.noteKey(shift, false); // its release went to the application's keyboard only
    EXPECT_EQ(sent, "50+ own 50- ");
    // Its release sent to us too: released once.
    hold.onGrabbedKey(shift, true, false);
    hold.onGrabbedKey(shift, false, false);
    hold.noteKey(shift, false);
    EXPECT_EQ(sent, "50+ own 50- 50+ 50- ");
}

TEST_F(KeyHoldTest, NoDeviceNoHoldAndEveryPathLetsGo) {
    devices = false;
    EXPECT_FALSE(hold.begin());
    devices = true;

    // The replacement never ends: the hold does after a second.
    ASSERT_TRUE(hold.begin());
    hold.onGrabbedKey(v, true, false);
    time.advance(KeyHold::maxHold + 0.01);
    EXPECT_EQ(sent, "55+ ");
    // Typing on through the grab keeps it; a key held for ever with nothing else is let
    // go, and the key we pressed is released.
    for (int i = 0; i < 3; ++i) {
        time.advance(KeyHold::maxPassThrough * 0.6);
        hold.onGrabbedKey(b, true, false);
        hold.onGrabbedKey(b, false, false);
    }
    EXPECT_TRUE(hold.isGrabbed());
    sent = "55+ ";
    time.advance(KeyHold::maxPassThrough);
    EXPECT_EQ(sent, "55+ own 55- ");
    EXPECT_FALSE(hold.isGrabbed());

    // Shutdown in the middle of a hold.
    sent.clear();
    ASSERT_TRUE(hold.begin());
    hold.onGrabbedKey(b, true, false);
    hold.abandon();
    EXPECT_EQ(sent, "56+ own 56- ");
    EXPECT_EQ(ungrabs, 2); // one per hold that grabbed
}

TEST_F(KeyHoldTest, AClickDuringTheReplacementIsMadeAfterItWhereItWasMade) {
    ASSERT_TRUE(hold.begin());
    hold.onGrabbedKey(v, true, false);
    hold.onGrabbedMotion(10, 20);
    hold.onGrabbedButton(1, true, 12, 22);
    hold.onGrabbedButton(1, false, 12, 22);
    hold.onGrabbedMotion(30, 40);
    hold.onGrabbedKey(v, false, false);
    EXPECT_EQ(sent, "");
    hold.end();
    // In order, the click where it was made; then the pointer where it went.
    EXPECT_EQ(sent, "55+ b1+@12,22 b1-@12,22 55- @30,40 ");

    // A button still down after the replacement (a drag) keeps the grab, and moves go on.
    sent.clear();
    hold.onGrabbedButton(1, true, 5, 5);
    hold.onGrabbedMotion(6, 7);
    time.advance(KeyHold::quietBeforeUngrab * 2);
    EXPECT_TRUE(hold.isGrabbed());
    hold.onGrabbedButton(1, false, 6, 7);
    time.advance(KeyHold::quietBeforeUngrab);
    EXPECT_FALSE(hold.isGrabbed());
    EXPECT_EQ(sent, "b1+@5,5 @6,7 b1-@6,7 ");

    // Shutdown with a button we pressed: released where the pointer is.
    sent.clear();
    ASSERT_TRUE(hold.begin());
    hold.onGrabbedButton(3, true, 1, 2);
    hold.abandon();
    EXPECT_EQ(sent, "b3+@1,2 b3- ");
    // A click sent before the server took in the ungrab is made whole, once: its release
    // behind it adds nothing (a second click would be a double click).
    sent.clear();
    hold.onGrabbedButton(1, true, 8, 9);
    hold.onGrabbedButton(1, false, 8, 9);
    EXPECT_EQ(sent, "b1+@8,9 b1-@8,9 ");
}

class AutorepeatGuardTest : public ::testing::Test {
  protected:
    fakes::VirtualTime time;
    int reports = 0;
    AutorepeatGuard guard{time.mainQueue, [this] { ++reports; }};
};

TEST_F(AutorepeatGuardTest, AKeyHeldPastTheDelayIsReportedOnce) {
    guard.pressed(38, 1000, 0.5);
    time.advance(0.49);
    EXPECT_EQ(reports, 0);
    time.advance(0.02);
    EXPECT_EQ(reports, 1);
    guard.released(38, 1800);
    time.advance(1);
    EXPECT_EQ(reports, 1);
}

TEST_F(AutorepeatGuardTest, ShortPressesAndKeysThatDoNotRepeatAreNot) {
    guard.pressed(38, 1000, 0.5);
    guard.released(38, 1100);
    guard.pressed(50, 1200, std::nullopt);
    time.advance(2);
    EXPECT_EQ(reports, 0);
}

TEST_F(AutorepeatGuardTest, ANewPressTakesOverTheRepeat) {
    guard.pressed(38, 1000, 0.5);
    time.advance(0.3);
    guard.pressed(39, 1300, 0.5);
    time.advance(0.3);
    EXPECT_EQ(reports, 0); // the first key no longer repeats
    time.advance(0.3);
    EXPECT_EQ(reports, 1);
}

TEST_F(AutorepeatGuardTest, ALateTimerIsCaughtByTheReleaseTime) {
    guard.pressed(38, 1000, 0.5);
    // The main thread was busy: the release arrives before the timer ran.
    guard.released(38, 1700);
    EXPECT_EQ(reports, 1);
    time.advance(1);
    EXPECT_EQ(reports, 1);
}

TEST_F(AutorepeatGuardTest, AReleaseAndPressAtOnceIsARepeatWhateverTheClockSaid) {
    // Xnest under load: its clock shows the first repeat sooner than the delay.
    guard.pressed(38, 1000, 0.66);
    guard.released(38, 1400);
    EXPECT_EQ(reports, 0);
    guard.pressed(38, 1401, 0.66);
    EXPECT_EQ(reports, 1);
    // A person's quick double letter is not a repeat; nor is another key at once.
    guard.released(38, 1420);
    guard.pressed(38, 1460, 0.66);
    guard.released(38, 1500);
    guard.pressed(39, 1500, 0.66);
    // Sent through XTest, a key pressed again at once is a script's, not a repeat.
    guard.released(39, 1600, false);
    guard.pressed(39, 1600, 0.66);
    EXPECT_EQ(reports, 1);
}

class CharacterKeysTest : public ::testing::Test {
  protected:
    XkbContextPtr context = newXkbContext();
    XkbCharacterKeys keys{compileKeymap(context.get(), {}, {}, parseLayoutNames("us,ru"), {})};
};

TEST_F(CharacterKeysTest, FindsKeyGroupAndShiftLevel) {
    struct Case {
        char32_t c;
        unsigned preferred;
        unsigned locked;
        unsigned keycode;
        unsigned layout;
        unsigned mods;
    };
    const Case cases[] = {
        {U'a', 0, 0, 38, 0, 0},
        {U'A', 0, 0, 38, 0, shiftMask},
        {U'п', 0, 0, 42, 1, 0},
        {U'П', 0, 0, 42, 1, shiftMask},
        {U'П', 0, lockMask, 42, 1, 0}, // Caps Lock on: no Shift
        {U'п', 0, lockMask, 42, 1, shiftMask},
        {U' ', 1, 0, 65, 1, 0}, // space in the preferred group, no switch
        {U'.', 1, 0, 61, 1, 0}, // ru "." is on the US "/" key
        {U'.', 0, 0, 60, 0, 0},
        {U'\n', 0, 0, 36, 0, 0},
        {U'1', 0, 0, 10, 0, 0},          // the top row, not the keypad
        {U'₽', 0, 0, 17, 1, mod5Mask}, // the third level of ru's 8
    };
    for (const auto& c : cases) {
        const auto stroke = keys.find(c.c, c.preferred, c.locked);
        ASSERT_TRUE(stroke) << static_cast<unsigned>(c.c);
        EXPECT_EQ(stroke->keycode, c.keycode) << static_cast<unsigned>(c.c);
        EXPECT_EQ(stroke->layout, c.layout) << static_cast<unsigned>(c.c);
        EXPECT_EQ(stroke->modifiers, c.mods) << static_cast<unsigned>(c.c);
    }
}

TEST_F(CharacterKeysTest, KnowsItsModifierKeysAndASpareKey) {
    EXPECT_EQ(keys.modifierKey(shiftMask, 0), 50u);
    EXPECT_EQ(keys.modifierKey(shiftMask, 1), 50u);
    EXPECT_TRUE(keys.modifierKey(mod5Mask, 0).has_value());
    EXPECT_FALSE(keys.find(U'€', 0, 0).has_value());
    ASSERT_TRUE(!keys.spareKeycodes().empty());
    EXPECT_FALSE(keys.find(U'a', 0, 0)->keycode == keys.spareKeycodes().front());
}

} // namespace
} // namespace qz::platform::x11
