#include "platform/x11/X11InputHook.h"

#include "log/Log.h"
#include "platform/x11/DeviceGrabBatch.h"
#include "platform/x11/ServerKeyboardQuery.h"
#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/XKeycodes.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <string_view>
#include <utility>

namespace qz::platform::x11 {
namespace {

constexpr platform::ModifierFlags kShortcutFlags =
    platform::Modifier::control | platform::Modifier::super;

// Buttons 4–7 are the scroll wheel: scrolling does not move the caret.
bool isClick(int button) {
    return button < 4 || button > 7;
}

} // namespace

X11InputHook::X11InputHook(X11Session& session, SyntheticLedger& ledger)
    : session_(session), ledger_(ledger), autorepeat_(session.mainQueue(), [this] {
          typedText_.reset();
          if (handler_ != nullptr) {
              handler_->handleUnseenTyping();
          }
      }) {
    hold_ = std::make_unique<KeyHold>(holdPort(), session.mainQueue());
    session_.addListener(this);
}

X11InputHook::~X11InputHook() {
    stop();
    hold_.reset();
    session_.removeListener(this);
}

KeyHold::Port X11InputHook::holdPort() {
    KeyHold::Port port;
    // Only a hold that begins grabs through here: its job gets the server's keyboard.
    port.grab = [this] { return grabPhysicalDevices(true); };
    port.ungrab = [this] { ungrabPhysicalDevices(); };
    port.send = [this](unsigned keycode, bool press, bool replayed) {
        Display* dpy = session_.display();
        if (dpy == nullptr) {
            return;
        }
        // Optional: the server drops a release of a key the master no longer holds.
        ledger_.record(keycode, press, true, replayed);
        XTestFakeKeyEvent(dpy, keycode, press ? True : False, CurrentTime);
        keysPassedUnread_ = keysPassedUnread_ || replayed;
    };
    port.sendButton = [this](unsigned button, bool press, int x, int y) {
        if (Display* dpy = session_.display()) {
            if (x >= 0 && y >= 0) {
                XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
            }
            XTestFakeButtonEvent(dpy, button, press ? True : False, CurrentTime);
        }
    };
    port.moveTo = [this](int x, int y) {
        if (Display* dpy = session_.display()) {
            XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        }
    };
    port.flush = [this] {
        if (Display* dpy = session_.display()) {
            // Held keys handed on while the grab lasts: the server's keyboard is asked right
            // behind them, so that a replacement one of them starts has it without a round
            // trip of its own (its reply comes in behind their raw events).
            if (std::exchange(keysPassedUnread_, false) && hold_->isGrabbed()) {
                readBehindKeys_.reset();
                readBehindKeys_.emplace(ServerKeyboardQuery::send(dpy, true), ledger_.now());
            }
            XFlush(dpy);
        }
        // A round trip elsewhere on this connection (the layout switch after a replacement)
        // may have read held keys and clicks into the queue while the socket went quiet:
        // without this they would wait for the user's next event (measured: a click 15 ms
        // after Space was handed on 300 ms late, after the keys that followed it).
        session_.drainSoon();
    };
    port.isModifier = [this](unsigned keycode) { return modifiersOfKey(keycode) != 0; };
    port.inputWaiting = [this] {
        Display* dpy = session_.display();
        if (dpy == nullptr || XEventsQueued(dpy, QueuedAfterReading) == 0) {
            return false;
        }
        session_.drainSoon();
        // Pointer motion alone does not count: a moving mouse would keep the grab.
        return queuedInput(dpy, std::nullopt).grabbedKeyOrButton;
    };
    return port;
}

bool X11InputHook::grabPhysicalDevices(bool readState) {
    Display* dpy = session_.display();
    if (dpy == nullptr) {
        return false;
    }
    // Only physical slaves: a grab of an XTEST device would take our own events, and any
    // master or core grab too. Pointers too, for their clicks; the grab of a slave pointer
    // leaves the master's cursor where it is until we move it.
    std::vector<InputDevice> toGrab;
    for (const InputDevice& device : devices_.physical()) {
        if (!grabbedDevices_.contains(device.id)) {
            toGrab.push_back(device);
        }
    }
    // Asked behind the grabs, so answered once they took effect: from then on the user's
    // keys do not change what the server shows.
    std::optional<KeyboardRead> read;
    const auto granted = grabDevicesAtOnce(dpy, session_.root(), toGrab, [&] {
        if (readState) {
            read.emplace(ServerKeyboardQuery::send(dpy, true), ledger_.now());
        }
    });
    for (const int id : granted) {
        grabbedDevices_.insert(id);
    }
    if (read && !granted.empty()) {
        readAtGrab_.emplace(std::move(*read));
    }
    return !grabbedDevices_.empty();
}

void X11InputHook::takeKeyboardRead(KeyboardRead& read, HoldSnapshot& snapshot) {
    snapshot.serverState = read.query.take();
    snapshot.serverStateAskedAt = read.askedAt;
    if (Display* dpy = session_.display()) {
        XPending(dpy); // events read in with the replies, for the queue scan
    }
}

void X11InputHook::ungrabPhysicalDevices() {
    readBehindKeys_.reset();
    Display* dpy = session_.display();
    for (const int id : grabbedDevices_) {
        if (dpy != nullptr) {
            XIUngrabDevice(dpy, id, CurrentTime);
        }
    }
    grabbedDevices_.clear();
}

bool X11InputHook::holdKeys() {
    // Asked while the engine answers the key that ended the word.
    HoldSnapshot snapshot;
    snapshot.triggerTime = lastUserPress_;
    const bool passingThrough = hold_->isPassingThrough();
    readAtGrab_.reset();
    const bool held = handler_ != nullptr && installed_ && hold_->begin();
    // A fresh hold read the keyboard in its grab's round trip. Within a hold, the key being
    // answered was handed on by us, and the server's keyboard asked behind it (or behind a
    // later one): the job takes that.
    auto behind = std::exchange(readBehindKeys_, std::nullopt);
    if (auto read = std::exchange(readAtGrab_, std::nullopt)) {
        takeKeyboardRead(*read, snapshot);
    } else if (behind && passingThrough && held && answeringReplayedKey_) {
        takeKeyboardRead(*behind, snapshot);
    }
    // A key the server handled before the grab took hold has reached the application, and
    // its raw event waits in our queue behind the one being answered (the grab's round trip
    // read it in). The replacement must know of it before it types: text typed ahead is
    // moved behind the new word, a Backspace taken back there, a caret move cancels.
    if (Display* dpy = session_.display(); dpy != nullptr) {
        XEventsQueued(dpy, QueuedAfterReading);
        const QueuedInput queued = queuedInput(dpy, answeringKeycode_);
        snapshot.keysWaiting = queued.keyPress;
        // So has a click, and the caret is elsewhere now. Its button cannot be read while
        // it is queued: a wheel turn in that moment also keeps the word as typed.
        snapshot.clickWaiting = queued.buttonPress;
        // Esc, Return, Tab: the keyboard is frozen until we answer, whatever the read shows.
        if (held && queued.grabbedPress) {
            snapshot.frozenTicket = ledger_.noteKeyboardFrozen();
            snapshot.serverState.reset();
            thawAwaited_ = true;
        }
    }
    ledger_.handOver(snapshot);
    return held;
}

X11InputHook::QueuedInput X11InputHook::queuedInput(Display* dpy,
                                                    std::optional<unsigned> grabbedKeycode) const {
    // A queued cookie keeps its type until its data is claimed; nothing is taken out.
    struct Scan {
        int opcode;
        int grabbedKeycode;
        QueuedInput found;
    } scan{xiOpcode_, grabbedKeycode ? static_cast<int>(*grabbedKeycode) : -1, {}};
    XEvent unused;
    XCheckIfEvent(
        dpy, &unused,
        [](Display*, XEvent* event, XPointer arg) -> Bool {
            auto* s = reinterpret_cast<Scan*>(arg);
            if (event->type == GenericEvent && event->xcookie.extension == s->opcode) {
                const int type = event->xcookie.evtype;
                s->found.keyPress = s->found.keyPress || type == XI_RawKeyPress;
                s->found.buttonPress = s->found.buttonPress || type == XI_RawButtonPress;
                s->found.grabbedKeyOrButton = s->found.grabbedKeyOrButton || type == XI_KeyPress ||
                                              type == XI_KeyRelease || type == XI_ButtonPress ||
                                              type == XI_ButtonRelease;
            } else if (event->type == KeyPress && !event->xkey.send_event &&
                       static_cast<int>(event->xkey.keycode) == s->grabbedKeycode) {
                s->found.grabbedPress = true;
            }
            return False;
        },
        reinterpret_cast<XPointer>(&scan));
    return scan.found;
}

void X11InputHook::releaseHeldKeys() {
    hold_->end();
}

bool X11InputHook::start(platform::InputHandler& handler) {
    handler_ = &handler;
    if (!session_.connect()) {
        return false;
    }
    return installed_ || install();
}

void X11InputHook::stop() {
    uninstall();
    handler_ = nullptr;
}

bool X11InputHook::isEnabled() const {
    return handler_ != nullptr && installed_ && session_.isConnected();
}

void X11InputHook::enable() {
    if (handler_ == nullptr) {
        return;
    }
    if (!session_.isConnected()) {
        session_.connect(); // installs from onConnected
    } else if (!installed_) {
        install();
    }
}

bool X11InputHook::install() {
    Display* dpy = session_.display();
    if (dpy == nullptr) {
        return false;
    }
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(dpy, "XInputExtension", &xiOpcode_, &event, &error) ||
        XIQueryVersion(dpy, &major, &minor) != Success) {
        qzLog("x11: нет XInput2, клавиши не видны");
        return false;
    }
    devices_.refresh(dpy);
    if (!selectRawEvents(true)) {
        qzLog("x11: XInput2 не принял подписку на клавиши");
        return false;
    }
    grabs_ = std::make_unique<X11KeyGrabs>(dpy, session_.root());
    grabFixedKeys();
    if (escapeConsumable_) {
        grabs_->grab(xKeycode(KEY_ESC), 0, false);
        grabs_->grab(xKeycode(KEY_ESC), ShiftMask, false);
    }
    if (hotkey_ && !grabHotkey(true)) {
        qzLog("x11: сочетание клавиш занято другой программой");
    }
    installed_ = true;
    onKeymapReloaded();
    session_.drainSoon();
    return true;
}

void X11InputHook::uninstall() {
    if (std::exchange(thawAwaited_, false)) {
        ledger_.noteKeyboardThawed();
    }
    hold_->abandon();
    readBehindKeys_.reset(); // before the connection goes
    if (installed_) {
        selectRawEvents(false);
    }
    grabs_.reset();
    installed_ = false;
    pending_.reset();
    autorepeat_.reset();
    heldModifierKeys_.clear();
}

bool X11InputHook::selectRawEvents(bool on) {
    Display* dpy = session_.display();
    if (dpy == nullptr) {
        return false;
    }
    unsigned char rawMask[XIMaskLen(XI_LASTEVENT)] = {};
    unsigned char deviceMask[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(rawMask, XI_RawKeyPress);
        XISetMask(rawMask, XI_RawKeyRelease);
        XISetMask(rawMask, XI_RawButtonPress);
        XISetMask(deviceMask, XI_HierarchyChanged);
    }
    XIEventMask masks[2] = {{XIAllMasterDevices, sizeof rawMask, rawMask},
                            {XIAllDevices, sizeof deviceMask, deviceMask}};
    X11ErrorTrap trap(dpy);
    XISelectEvents(dpy, session_.root(), masks, 2);
    const bool ok = trap.sync() == Success;
    session_.drainSoon(); // the round trip may have read events
    return ok;
}

void X11InputHook::grabFixedKeys() {
    // Tab too: after a wrong-layout word it is pressed after the new word, since it may
    // move the focus away from the word.
    for (const auto key : {KEY_ENTER, KEY_KPENTER, KEY_TAB}) {
        for (const unsigned mods : {0u, static_cast<unsigned>(ShiftMask)}) {
            if (!grabs_->grab(xKeycode(key), mods, true)) {
                qzLog("x11: клавиша " + std::to_string(key) +
                      " захвачена другой программой, её нельзя перехватить");
            }
        }
    }
}

bool X11InputHook::grabHotkey(bool check) {
    // The hotkey's modifiers are X's own state bits.
    const bool ok = grabs_->grab(xKeycode(hotkey_->keyCode), hotkey_->modifiers, check);
    session_.drainSoon();
    return ok;
}

void X11InputHook::setEscapeConsumable(bool consumable) {
    if (consumable == escapeConsumable_) {
        return;
    }
    escapeConsumable_ = consumable;
    if (!installed_ || !grabs_) {
        return;
    }
    // Unchecked: this runs on the key path, and a refusal only means Esc passes.
    const unsigned esc = xKeycode(KEY_ESC);
    for (const unsigned mods : {0u, static_cast<unsigned>(ShiftMask)}) {
        if (consumable) {
            grabs_->grab(esc, mods, false);
        } else {
            grabs_->ungrab(esc, mods);
        }
    }
}

bool X11InputHook::setHotkey(std::optional<platform::Hotkey> hotkey) {
    if (hotkey_ && grabs_) {
        grabs_->ungrab(xKeycode(hotkey_->keyCode), hotkey_->modifiers);
    }
    hotkey_ = hotkey;
    if (!hotkey_ || !installed_ || !grabs_) {
        return true;
    }
    if (!grabHotkey(true)) {
        hotkey_.reset();
        return false;
    }
    return true;
}

void X11InputHook::onConnected() {
    if (handler_ != nullptr && !installed_) {
        install();
    }
}

void X11InputHook::onDisconnected() {
    uninstall();
}

void X11InputHook::onKeymapReloaded() {
    const auto& keymap = session_.keymap();
    scratch_.reset(keymap ? xkb_state_new(keymap.get()) : nullptr);
}

void X11InputHook::onEvent(XEvent& event) {
    if (event.type == KeyPress) {
        answerGrabbedPress(event);
        return;
    }
    if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_ ||
        event.xcookie.data == nullptr) {
        return;
    }
    if (event.xcookie.evtype == XI_KeyPress || event.xcookie.evtype == XI_KeyRelease) {
        const auto* held = static_cast<const XIDeviceEvent*>(event.xcookie.data);
        // Only our device grabs deliver these, also in the moment after an ungrab.
        hold_->onGrabbedKey(static_cast<unsigned>(held->detail),
                            event.xcookie.evtype == XI_KeyPress, (held->flags & XIKeyRepeat) != 0);
        return;
    }
    if (event.xcookie.evtype == XI_ButtonPress || event.xcookie.evtype == XI_ButtonRelease ||
        event.xcookie.evtype == XI_Motion) {
        const auto* held = static_cast<const XIDeviceEvent*>(event.xcookie.data);
        const int x = static_cast<int>(held->root_x);
        const int y = static_cast<int>(held->root_y);
        if (event.xcookie.evtype == XI_Motion) {
            hold_->onGrabbedMotion(x, y);
        } else {
            hold_->onGrabbedButton(static_cast<unsigned>(held->detail),
                                   event.xcookie.evtype == XI_ButtonPress, x, y);
        }
        return;
    }
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    switch (event.xcookie.evtype) {
    case XI_RawKeyPress:
    case XI_RawKeyRelease:
        handleRawKey(raw->sourceid, static_cast<unsigned>(raw->detail),
                     event.xcookie.evtype == XI_RawKeyPress, raw->time);
        break;
    case XI_RawButtonPress:
        if (handler_ != nullptr && installed_ && isClick(raw->detail)) {
            typedText_.reset();
            handler_->handleMouseDown(false);
        }
        break;
    case XI_HierarchyChanged: {
        const auto* hierarchy = static_cast<const XIHierarchyEvent*>(event.xcookie.data);
        std::vector<int> gone;
        for (int i = 0; i < hierarchy->num_info; ++i) {
            if ((hierarchy->info[i].flags & (XISlaveRemoved | XIDeviceDisabled)) != 0) {
                gone.push_back(hierarchy->info[i].deviceid);
            }
        }
        devicesChanged(
            gone, (hierarchy->flags & (XISlaveAdded | XIDeviceEnabled | XISlaveAttached)) != 0);
        break;
    }
    default:
        break;
    }
}

void X11InputHook::devicesChanged(const std::vector<int>& gone, bool came) {
    Display* dpy = session_.display();
    if (dpy == nullptr) {
        return;
    }
    devices_.refresh(dpy);
    if (!hold_->isGrabbed()) {
        return;
    }
    // A device that went is no longer ours to ungrab; one that came (plugged in, enabled,
    // attached) is held with the others, or its keys would land inside the replacement.
    for (const int id : gone) {
        grabbedDevices_.erase(id);
    }
    if (came) {
        grabPhysicalDevices();
    }
}

void X11InputHook::handleRawKey(int sourceId, unsigned keycode, bool press, std::uint64_t timeMs) {
    // A grabbed press follows its raw press directly; any later raw key event means
    // the grab did not activate (another client's grab, other modifiers).
    pending_.reset();
    if (handler_ == nullptr || !installed_) {
        return;
    }
    const bool fromXTest = devices_.isXTest(sourceId);
    // A replayed key is the user's, held during a replacement and pressed now.
    const Claim claim = fromXTest ? ledger_.claimKind(keycode, press) : Claim::notOurs;
    const bool own = claim == Claim::own;
    if (!fromXTest) {
        hold_->noteKey(keycode, press);
    }
    if (const unsigned keyMods = modifiersOfKey(keycode); keyMods != 0) {
        handleModifierKey(keycode, keyMods, press, own);
        return;
    }
    platform::KeyEvent event;
    event.keyCode = keyCodeOf(keycode);
    event.flags = modifierFlags(session_.modifierState());
    event.ownSynthetic = own;
    xkb_state* state = session_.state();
    if (!press) {
        event.chars = XkbTypedText::plain(state, keycode);
        autorepeat_.released(keycode, timeMs, !fromXTest);
        handler_->handleKeyUp(event);
        return;
    }
    if (own || (event.flags & kShortcutFlags) != 0) {
        typedText_.reset();
        event.chars = XkbTypedText::plain(state, keycode);
    } else {
        event.chars = typedText_.press(state, keycode);
    }
    if (own) {
        // Our press ends the repeat of whatever the user holds.
        autorepeat_.reset();
    } else {
        autorepeat_.pressed(keycode, timeMs, repeatDelayOf(keycode));
    }
    if (!own) {
        lastUserPress_ = timeMs;
    }
    answeringReplayedKey_ = claim == Claim::replayed;
    answeringKeycode_ = keycode;
    const bool swallow = handler_->handleKeyDown(event) && !own;
    answeringKeycode_.reset();
    answeringReplayedKey_ = false;
    pending_ = Decision{keycode, swallow};
}

void X11InputHook::handleModifierKey(unsigned keycode, unsigned keyMods, bool press, bool own) {
    if (press) {
        heldModifierKeys_[keycode] = keyMods;
    } else {
        heldModifierKeys_.erase(keycode);
    }
    // The server's state still shows the moment before this key: work out the flags after.
    const platform::ModifierFlags keyFlags = modifierFlags(keyMods);
    platform::ModifierFlags stillHeld = 0;
    for (const auto& [key, mods] : heldModifierKeys_) {
        stillHeld |= modifierFlags(mods);
    }
    platform::ModifierFlags after = modifierFlags(session_.modifierState());
    after = (after & ~keyFlags) | (press ? keyFlags : (stillHeld & keyFlags));
    handler_->handleModifiersChanged({keyCodeOf(keycode), after, own});
}

void X11InputHook::answerGrabbedPress(const XEvent& xevent) {
    const XKeyEvent& event = xevent.xkey;
    if (event.send_event) {
        return; // sent by a client, not a grab activation: nothing is frozen
    }
    bool swallow = false;
    if (pending_ && pending_->keycode == event.keycode) {
        swallow = pending_->swallow;
        pending_.reset();
    } else if (handler_ != nullptr && installed_) {
        // No raw press before it: a repeat of a held key, which raw events do not show.
        platform::KeyEvent repeat;
        repeat.keyCode = keyCodeOf(event.keycode);
        repeat.flags = modifierFlags(event.state);
        repeat.chars = XkbTypedText::plain(session_.state(), event.keycode);
        swallow = handler_->handleKeyDown(repeat);
    }
    Display* dpy = session_.display();
    if (dpy == nullptr) {
        return;
    }
    if (swallow) {
        // The ungrab alone thaws: keys pressed while frozen (rollover past Esc) then go to
        // the focused window. Thawed with AsyncKeyboard first they came to us under the
        // grab still active, and were lost.
        XUngrabKeyboard(dpy, CurrentTime);
    } else {
        XAllowEvents(dpy, ReplayKeyboard, event.time);
    }
    if (std::exchange(thawAwaited_, false)) {
        // The job types on a connection of its own: the thaw must be taken in first.
        XSync(dpy, False);
        ledger_.noteKeyboardThawed();
        session_.drainSoon();
        return;
    }
    XFlush(dpy);
}

unsigned X11InputHook::modifiersOfKey(unsigned keycode) {
    if (!scratch_) {
        return 0;
    }
    xkb_state_update_mask(scratch_.get(), 0, 0, 0, 0, 0, session_.lockedGroup());
    xkb_state_update_key(scratch_.get(), keycode, XKB_KEY_DOWN);
    const auto mods = xkb_state_serialize_mods(scratch_.get(), XKB_STATE_MODS_EFFECTIVE);
    xkb_state_update_key(scratch_.get(), keycode, XKB_KEY_UP);
    return mods & 0xFF;
}

std::optional<double> X11InputHook::repeatDelayOf(unsigned keycode) const {
    const auto& keymap = session_.keymap();
    if (!keymap || !xkb_keymap_key_repeats(keymap.get(), keycode)) {
        return std::nullopt;
    }
    return session_.repeatDelay();
}

} // namespace qz::platform::x11
