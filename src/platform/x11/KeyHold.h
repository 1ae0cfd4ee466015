#pragma once

// Holds the keys of the physical keyboards while a replacement is typed, and
// hands them on afterwards in order. The X11 side (device grabs, XTest) is
// reached through a Port, so the bookkeeping runs without a server in tests.
//
// Measured on xserver 21.1 (Xnest in Xvfb, whose keyboard is not XTEST):
// - An XI2 grab of a slave keyboard takes its keys away from the master: they
//   come to the grabbing client as XI_KeyPress/XI_KeyRelease in order, and no
//   raw event reaches the master for them.
// - The grab does NOT release on the master the keys that slave holds: Shift
//   and Space held when the grab starts stay down there (XQueryKeymap, the XKB
//   modifier state), and their release, taken by the grab, never reaches the
//   master: a key left that way stays stuck down. So every release taken
//   during a hold is passed on through XTest.
// - An XTest release of a key that only the physical keyboard holds is NOT
//   dropped: it releases the key on the master (Shift: modifier state 0x1 → 0).
//   An XTest press of a modifier the XTEST device already holds is dropped, so a
//   modifier is released through XTest before it is pressed again.
// - A key held through a hold repeats: the grab delivers repeats as presses
//   flagged XIKeyRepeat. They are not passed on: the key pressed again through
//   XTest repeats on the XTEST device by itself.
// - Xnest's keyboard repeats differently: each repeat comes as a release and a
//   new press, unflagged, so they are held and replayed like typed keys. Measured
//   with a key held 0.7 s at a 200 ms repeat delay: 17–18 characters with or
//   without a hold, none of them during the hold.
// The replacement itself releases on the master every key down when it starts
// (X11SyntheticKeyboard), so a held Shift cannot capitalise it and a held letter
// cannot swallow its own press. Afterwards the modifiers the user still holds are
// pressed again through XTest, then the held keys are pressed in order, each as
// the layout active then reads it. The grab ends once every key pressed through
// XTest has been released and the keyboard has been quiet for a moment; until
// then later keys go through at once.
// Mouse buttons of the physical pointers are held the same way (a click right behind
// Space lands after the converted word, at the place it was made); the pointer's motion
// during the hold is passed on once the held events are.
// A keyboard or pointer added or enabled during a hold is grabbed as it comes
// (X11InputHook watches the device hierarchy).

#include "platform/MainQueue.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace qz::platform::x11 {

class KeyHold {
  public:
    struct Port {
        // Grabs the physical keyboards; false when there is none or no grab took.
        std::function<bool()> grab;
        std::function<void()> ungrab;
        // One XTest key event; replayed ones are the user's typing, the others our own.
        std::function<void(unsigned keycode, bool press, bool replayed)> send;
        // One XTest button event at x, y of the root window (where the pointer is when x
        // is negative), and a pointer move.
        std::function<void(unsigned button, bool press, int x, int y)> sendButton;
        std::function<void(int x, int y)> moveTo;
        // Sends what was queued.
        std::function<void()> flush;
        // Whether the key is a modifier (Shift, Control, Alt, AltGr, Super…).
        std::function<bool(unsigned keycode)> isModifier;
        // Whether events the grab delivered wait unread on the connection.
        std::function<bool()> inputWaiting;
    };

    // Longer than this the keys are not held, whatever happens to the replacement.
    static constexpr double maxHold = 1.0;
    // The grab ends after this long without a key (and none we pressed still down).
    static constexpr double quietBeforeUngrab = 0.15;
    // A key pressed through XTest and held this long with no other key meanwhile is
    // released then.
    static constexpr double maxPassThrough = 10.0;

    KeyHold(Port port, platform::MainQueue& mainQueue);
    ~KeyHold();

    // A key of a physical keyboard seen while its keys are not held.
    void noteKey(unsigned keycode, bool press);
    // Starts holding; true when keys are held (also when already holding).
    bool begin();
    bool isGrabbed() const { return state_ != State::idle; }
    // Grabbed, with the keys handed on as they come (no replacement running).
    bool isPassingThrough() const { return state_ == State::passingThrough; }
    // An event the grab delivered (also one in flight when the grab ended).
    void onGrabbedKey(unsigned keycode, bool press, bool repeat);
    // A button event or pointer move the grab delivered.
    void onGrabbedButton(unsigned button, bool press, int x, int y);
    void onGrabbedMotion(int x, int y);
    // Hands the held keys on; the grab ends when no key we pressed is down.
    void end();
    // Lets go at once (shutdown, lost server): every key we pressed is released.
    void abandon();

  private:
    enum class State { idle, holding, passingThrough };
    struct Held {
        unsigned keycode; // or button
        bool press;
        bool button = false;
        int x = -1;
        int y = -1;
    };

    void track(unsigned keycode, bool press);
    void armStillTimer();
    void pass(const Held& event);
    void finishIfNothingDown();
    void ungrab();

    Port port_;
    platform::MainQueue& mainQueue_;
    State state_ = State::idle;
    std::deque<Held> queue_;
    std::set<unsigned> physicallyDown_;
    std::set<unsigned> pressedByUs_;
    std::set<unsigned> buttonsPressedByUs_;
    struct Point {
        int x;
        int y;
    };
    std::optional<Point> heldMotion_; // the pointer's latest place while holding
    std::set<unsigned> modifiersAtStart_;
    // Modifiers the grab took as it ended, pressed through XTest and down until the user
    // lets them go.
    std::set<unsigned> lateModifiers_;
    platform::Timer timer_;
    platform::Timer quietTimer_;
};

} // namespace qz::platform::x11
