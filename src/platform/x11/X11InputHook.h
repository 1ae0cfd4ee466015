#pragma once

// The global key hook on X11. Every key and button comes as an XInput2 raw
// event on the main thread's connection (no focus needed); the keyboard state
// for its flags and text is tracked from XKB events on the same connection.
// Keys the engine may swallow (Return, keypad Enter, Esc while an undo is
// possible, the extra hotkey) are also grabbed passively and synchronously:
// the handler decides at the raw press, and the grabbed press that follows is
// replayed to the application or dropped accordingly. So each press reaches the
// handler once. Our own synthetic events are recognised through the ledger.
// While a replacement is typed, the physical keyboards are held (KeyHold): their
// keys come to this connection through a device grab and are pressed again
// through XTest afterwards, recorded in the ledger as replayed, so they reach
// the handler as the user's typing when they come back as raw events.

#include "platform/InputHook.h"
#include "platform/x11/AutorepeatGuard.h"
#include "platform/x11/KeyHold.h"
#include "platform/x11/ServerKeyboardQuery.h"
#include "platform/x11/SyntheticLedger.h"
#include "platform/x11/X11InputDevices.h"
#include "platform/x11/X11KeyGrabs.h"
#include "platform/x11/X11Session.h"
#include "platform/x11/XkbTypedText.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace qz::platform::x11 {

class X11InputHook : public platform::InputHook, private X11SessionListener {
  public:
    X11InputHook(X11Session& session, SyntheticLedger& ledger);
    ~X11InputHook() override;

    bool start(platform::InputHandler& handler) override;
    void stop() override;
    bool isEnabled() const override;
    // Reconnects after a lost server and installs again.
    void enable() override;
    void setEscapeConsumable(bool consumable) override;
    bool setHotkey(std::optional<platform::Hotkey> hotkey) override;
    bool holdKeys() override;
    void releaseHeldKeys() override;

  private:
    struct Decision {
        unsigned keycode;
        bool swallow;
    };

    void onEvent(XEvent& event) override;
    void onConnected() override;
    void onDisconnected() override;
    void onKeymapReloaded() override;

    KeyHold::Port holdPort();
    // The server's keyboard asked (not yet answered), and when.
    struct KeyboardRead {
        ServerKeyboardQuery query;
        double askedAt;
    };
    // readState: the server's keyboard is read in the grab's round trip, for the job.
    bool grabPhysicalDevices(bool readState = false);
    // Waits for the answer and puts it in the snapshot for the replacement's job.
    void takeKeyboardRead(KeyboardRead& read, HoldSnapshot& snapshot);
    struct QueuedInput {
        bool keyPress = false;
        bool buttonPress = false;
        bool grabbedPress = false;       // the press of grabbedKeycode by a passive grab
        bool grabbedKeyOrButton = false; // an event of the hold's device grab
    };
    // Which raw presses wait in the connection's queue, and whether a passive grab took
    // grabbedKeycode (the keyboard is frozen until it is answered).
    QueuedInput queuedInput(Display* dpy, std::optional<unsigned> grabbedKeycode) const;
    void ungrabPhysicalDevices();
    // gone: devices removed or disabled; came: one was added, enabled or attached.
    void devicesChanged(const std::vector<int>& gone, bool came);
    bool install();
    void uninstall();
    bool selectRawEvents(bool on);
    void grabFixedKeys();
    bool grabHotkey(bool check);
    void handleRawKey(int sourceId, unsigned keycode, bool press, std::uint64_t timeMs);
    void handleModifierKey(unsigned keycode, unsigned keyMods, bool press, bool own);
    // A press our passive grab froze: replayed to the application or dropped.
    void answerGrabbedPress(const XEvent& event);
    // The modifier bits a key sets when pressed alone in the current group; 0 for
    // ordinary keys.
    unsigned modifiersOfKey(unsigned keycode);
    std::optional<double> repeatDelayOf(unsigned keycode) const;

    X11Session& session_;
    SyntheticLedger& ledger_;
    platform::InputHandler* handler_ = nullptr;
    bool installed_ = false;
    int xiOpcode_ = -1;
    std::unique_ptr<X11KeyGrabs> grabs_;
    X11InputDevices devices_;
    XkbTypedText typedText_;
    AutorepeatGuard autorepeat_;
    std::optional<Decision> pending_;
    bool escapeConsumable_ = false;
    std::optional<platform::Hotkey> hotkey_;
    std::map<unsigned, unsigned> heldModifierKeys_; // keycode → modifier bits it sets
    XkbStatePtr scratch_;                           // for modifiersOfKey
    std::uint64_t lastUserPress_ = 0;               // server time of the user's latest key press
    std::set<int> grabbedDevices_;                  // physical keyboards and pointers held now
    std::unique_ptr<KeyHold> hold_;
    // The server's keyboard asked in the round trip of the grab a hold just began.
    std::optional<KeyboardRead> readAtGrab_;
    // The server's keyboard asked right behind the held keys last handed on.
    std::optional<KeyboardRead> readBehindKeys_;
    bool keysPassedUnread_ = false;
    bool answeringReplayedKey_ = false;        // the key press the handler is given was one of them
    std::optional<unsigned> answeringKeycode_; // the key press the handler is given
    bool thawAwaited_ = false;                 // a job waits for the answer to the grabbed press
};

} // namespace qz::platform::x11
