#include "platform/x11/X11SyntheticKeyboard.h"

#include "log/Log.h"
#include "platform/x11/ServerKeyboardQuery.h"
#include "platform/x11/XKeycodes.h"
#include "text/UnicodeText.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <poll.h>
#include <utility>
#include <vector>

namespace qz::platform::x11 {
namespace {

// The modifier keys pressed for the modifiers of a key.
constexpr std::pair<platform::ModifierFlags, unsigned> kModifierKeys[] = {
    {platform::Modifier::shift, xKeycode(KEY_LEFTSHIFT)},
    {platform::Modifier::control, xKeycode(KEY_LEFTCTRL)},
    {platform::Modifier::alt, xKeycode(KEY_LEFTALT)},
    {platform::Modifier::super, xKeycode(KEY_LEFTMETA)},
};

constexpr double barrierWait = 0.3;
// The main thread answers a grabbed key within milliseconds; a stalled one is not waited
// for long (the job then types as before).
constexpr std::chrono::milliseconds kThawWait{250};

} // namespace

X11SyntheticKeyboard::X11SyntheticKeyboard(SyntheticLedger& ledger, platform::Clock& clock,
                                           std::string displayName, GrabCheck keyboardGrabbed,
                                           CatchUp catchUp)
    : ledger_(ledger), clock_(clock), displayName_(std::move(displayName)),
      keyboardGrabbed_(std::move(keyboardGrabbed)), catchUp_(std::move(catchUp)) {}

X11SyntheticKeyboard::~X11SyntheticKeyboard() {
    if (inJob_) {
        endJob();
    }
    if (display_ && !display_->lost()) {
        restoreSpares();
        XSync(display_->get(), False);
    }
}

bool X11SyntheticKeyboard::ensureConnected() {
    if (display_ && display_->lost()) {
        display_.reset();
        keys_.reset();
        spares_.clear();
    }
    if (display_) {
        return true;
    }
    display_ = X11Display::open(displayName_);
    if (!display_) {
        return false;
    }
    Display* dpy = display_->get();
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    int opcode = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor) ||
        !XkbQueryExtension(dpy, &opcode, &xkbEventBase_, &error, &xkbMajor, &xkbMinor) ||
        !XQueryExtension(dpy, "XInputExtension", &xiOpcode_, &event, &error)) {
        qzLog("synth: на X-сервере нет XTEST, XKB или XInput2");
        display_.reset();
        return false;
    }
    constexpr unsigned long keymapEvents = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(dpy, XkbUseCoreKbd, keymapEvents, keymapEvents);
    selectRawKeys(false);
    keymapStale_ = true;
    return true;
}

void X11SyntheticKeyboard::drainEvents() {
    Display* dpy = display_->get();
    while (!display_->lost() && XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == xkbEventBase_ || event.type == MappingNotify) {
            keymapStale_ = true;
        } else {
            noteClick(event);
        }
    }
}

void X11SyntheticKeyboard::noteClick(XEvent& event) {
    Display* dpy = display_->get();
    if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_ ||
        event.xcookie.evtype != XI_RawButtonPress || !XGetEventData(dpy, &event.xcookie)) {
        return;
    }
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    if (raw->detail < 4 || raw->detail > 7) { // 4–7 scroll, which moves no caret
        lastClick_ = raw->time;
    }
    XFreeEventData(dpy, &event.xcookie);
}

bool X11SyntheticKeyboard::beginJob() {
    if (inJob_) {
        endJob();
    }
    if (!ensureConnected()) {
        return false;
    }
    // Asked before the server, and before the hook's state is taken: once the main thread
    // has seen its lock confirmed, the server's answer below shows it, and the hook's state
    // is gone.
    const auto requestedGroup = ledger_.requestedGroup();
    // What the hook found when it began holding the keys for this job; taken on every way.
    HoldSnapshot hold = ledger_.takeHoldSnapshot();
    auto& state = hold.serverState;
    if (hold.frozenTicket != 0) {
        // Keys that waited behind the frozen one reach the server's keyboard at the thaw:
        // typing before it would put ours behind them, and read the keyboard before them.
        if (!ledger_.waitUntilThawed(hold.frozenTicket, kThawWait)) {
            qzLog("synth: ответ на захваченную клавишу задержался");
        }
        state.reset();
        // Whatever the thaw let through has reached the application.
        hold.keysWaiting = true;
    }
    if (!spares_.empty()) {
        restoreSpares();
        state.reset(); // its mapping summary still shows the spares
    }
    drainEvents();
    // No waiting for the trigger key's release, and no grab held across a round trip:
    // every pause lets the user's next key land inside the replacement, and a probe that
    // holds the keyboard for a round trip takes the key typed meanwhile.
    if (keyboardGrabbed_ && keyboardGrabbed_()) {
        qzLog("synth: клавиатура захвачена другой программой");
        return false;
    }
    // Keys that reached the application before the hold are known to the engine first.
    if (hold.keysWaiting && catchUp_) {
        catchUp_();
    }
    // Our keys and the user's come from different keyboards, and each switch between them
    // is announced as a new keyboard: the mapping is compared, and fetched only when changed.
    const bool keymapAnnounced = keymapStale_ || !keys_;
    // Read by the hook in the round trip of the hold's grab when it began one; else asked.
    if (!state) {
        state = queryServerKeyboard(display_->get(), keymapAnnounced);
    }
    if (!state) {
        return false;
    }
    // That round trip brought in every click the server handled before it (the hook's
    // brought one into its queue, and noted it); the hook may not have seen it yet, and the
    // application already has. A click after the word's last key put the caret elsewhere:
    // typing there would cut other text in two.
    drainEvents();
    if (hold.triggerTime != 0 && (lastClick_ >= hold.triggerTime || hold.clickWaiting)) {
        qzLog("synth: щелчок мыши после слова — замена отменена");
        return false;
    }
    if (keymapAnnounced) {
        refreshKeymap(state->mappingSummary);
    } else if (keymapStale_) {
        // Announced within the round trip: asked again, rarely.
        refreshKeymap(XkbServerKeymap::fingerprint(display_->get()));
    }
    selectRawKeys(true);
    releaseKeysDown(*state);
    group_ = state->group;
    lockedMods_ = state->lockedMods;
    if (requestedGroup && *requestedGroup != group_) {
        // The layout the replacement is for, locked on this connection too, so that our
        // keys read in it whichever lock the server takes first; it stays.
        XkbLockGroup(display_->get(), XkbUseCoreKbd, *requestedGroup);
        group_ = *requestedGroup;
    }
    groupToRestore_.reset();
    lastSent_.reset();
    groupSensitivePending_ = false;
    heldByUs_.clear();
    inJob_ = true;
    return !display_->lost();
}

void X11SyntheticKeyboard::refreshKeymap(std::string fingerprint) {
    if (keys_ && !fingerprint.empty() && fingerprint == keymapFingerprint_) {
        keymapStale_ = false;
        return;
    }
    auto fetched = serverKeymap_.fetch(display_->get());
    keys_ = std::make_unique<XkbCharacterKeys>(fetched.keymap);
    keymapStale_ = !fetched.keymap;
    keymapFingerprint_ = fetched.keymap ? std::move(fingerprint) : std::string();
}

void X11SyntheticKeyboard::endJob() {
    if (!display_ || !inJob_) {
        inJob_ = false;
        return;
    }
    inJob_ = false;
    Display* dpy = display_->get();
    // Keys a caller left down are released.
    while (!heldByUs_.empty()) {
        sendKey(*heldByUs_.begin(), false);
    }
    if (groupToRestore_) {
        barrier();
        XkbLockGroup(dpy, XkbUseCoreKbd, *groupToRestore_);
        groupToRestore_.reset();
    }
    selectRawKeys(false);
    XSync(dpy, False);
}

void X11SyntheticKeyboard::postKey(platform::KeyCode keyCode, bool down,
                                   platform::ModifierFlags flags) {
    const unsigned keycode = xKeycode(keyCode);
    if (keycode > maxXKeycode || !ensureConnected()) {
        return;
    }
    std::vector<unsigned> mods;
    for (const auto& [flag, key] : kModifierKeys) {
        if ((flags & flag) != 0) {
            mods.push_back(key);
        }
    }
    if (down) {
        for (const unsigned m : mods) {
            sendKey(m, true);
        }
        sendKey(keycode, true);
    } else {
        sendKey(keycode, false);
        for (auto it = mods.rbegin(); it != mods.rend(); ++it) {
            sendKey(*it, false);
        }
    }
    // Sent with the rest of the job at endJob: one batch.
}

void X11SyntheticKeyboard::postText(const std::string& text) {
    if (!ensureConnected()) {
        return;
    }
    for (const auto& scalar : text::scalars(text)) {
        if (scalar.value != U'\uFFFD' ||
            scalar.bytes.size() > 1) { // a malformed byte: nothing to type
            typeCharacter(scalar.value);
        }
    }
    groupSensitivePending_ = true;
}

void X11SyntheticKeyboard::typeCharacter(char32_t c) {
    const auto stroke = keys_ ? keys_->find(c, group_, lockedMods_) : std::nullopt;
    if (!stroke) {
        typeOnSpareKey(c);
        return;
    }
    if (stroke->layout != group_) {
        switchGroup(stroke->layout);
    }
    std::vector<unsigned> mods;
    for (const unsigned bit : {unsigned{ShiftMask}, unsigned{Mod5Mask}}) {
        if ((stroke->modifiers & bit) != 0) {
            if (const auto key = keys_->modifierKey(bit, stroke->layout)) {
                mods.push_back(*key);
            }
        }
    }
    for (const unsigned m : mods) {
        sendKey(m, true);
    }
    sendKey(stroke->keycode, true);
    sendKey(stroke->keycode, false);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) {
        sendKey(*it, false);
    }
}

void X11SyntheticKeyboard::switchGroup(unsigned group) {
    barrier();
    // The main thread may have switched layouts since the job began: ask the server.
    readKeyboardState();
    if (group == group_) {
        return;
    }
    if (!groupToRestore_) {
        groupToRestore_ = group_;
    }
    XkbLockGroup(display_->get(), XkbUseCoreKbd, group);
    group_ = group;
}

void X11SyntheticKeyboard::typeOnSpareKey(char32_t c) {
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(c);
    const auto mapped = std::find_if(spares_.begin(), spares_.end(),
                                     [&](const auto& s) { return s.second == keysym; });
    if (mapped != spares_.end()) {
        sendKey(mapped->first, true);
        sendKey(mapped->first, false);
        return;
    }
    const std::vector<unsigned> free = keys_ ? keys_->spareKeycodes() : std::vector<unsigned>{};
    if (free.empty() || keysym == XKB_KEY_NoSymbol) {
        qzLog("synth: символ U+" + std::to_string(static_cast<unsigned>(c)) + " нечем набрать");
        return;
    }
    // A fresh spare when one is left, else the one mapped longest ago.
    unsigned keycode = free.front();
    for (const unsigned k : free) {
        if (std::none_of(spares_.begin(), spares_.end(),
                         [k](const auto& s) { return s.first == k; })) {
            keycode = k;
            break;
        }
        keycode = spares_.front().first;
    }
    const bool reused =
        std::erase_if(spares_, [keycode](const auto& s) { return s.first == keycode; }) > 0;
    Display* dpy = display_->get();
    // A key still on its way must be read with the mapping it was sent with.
    barrier();
    if (reused) {
        clock_.sleepFor(remapPause);
    }
    KeySym syms[2] = {keysym, keysym};
    XChangeKeyboardMapping(dpy, static_cast<int>(keycode), 2, syms, 1);
    XSync(dpy, False);
    spares_.emplace_back(keycode, keysym);
    // Applications need a moment to take in the new mapping.
    clock_.sleepFor(remapPause);
    sendKey(keycode, true);
    sendKey(keycode, false);
}

void X11SyntheticKeyboard::restoreSpares() {
    if (spares_.empty()) {
        return;
    }
    KeySym none[2] = {NoSymbol, NoSymbol};
    for (const auto& [keycode, keysym] : spares_) {
        XChangeKeyboardMapping(display_->get(), static_cast<int>(keycode), 2, none, 1);
    }
    spares_.clear();
    // The keymap is fetched on another connection: the change must be in first.
    XSync(display_->get(), False);
    keymapStale_ = true;
}

void X11SyntheticKeyboard::sendKey(unsigned keycode, bool press, bool optional) {
    ledger_.record(keycode, press, optional);
    XTestFakeKeyEvent(display_->get(), keycode, press ? True : False, CurrentTime);
    lastSent_ = {keycode, press};
    if (press) {
        heldByUs_.insert(keycode);
    } else if (const auto it = heldByUs_.find(keycode); it != heldByUs_.end()) {
        heldByUs_.erase(it);
    }
}

void X11SyntheticKeyboard::barrier() {
    // Backspaces and the like read the same in every group: nothing to wait for.
    if (!groupSensitivePending_ || !lastSent_ || !display_ || display_->lost()) {
        return;
    }
    groupSensitivePending_ = false;
    Display* dpy = display_->get();
    XFlush(dpy);
    const double deadline = clock_.now() + barrierWait;
    while (!display_->lost()) {
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == xkbEventBase_ || event.type == MappingNotify) {
                keymapStale_ = true;
                continue;
            }
            const bool keyEvent = event.type == GenericEvent &&
                                  event.xcookie.extension == xiOpcode_ &&
                                  (event.xcookie.evtype == XI_RawKeyPress ||
                                   event.xcookie.evtype == XI_RawKeyRelease);
            if (!keyEvent || !XGetEventData(dpy, &event.xcookie)) {
                continue;
            }
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            const bool press = event.xcookie.evtype == XI_RawKeyPress;
            const bool match = static_cast<unsigned>(raw->detail) == lastSent_->first &&
                               press == lastSent_->second;
            XFreeEventData(dpy, &event.xcookie);
            if (match) {
                lastSent_.reset();
                return;
            }
        }
        const double left = deadline - clock_.now();
        if (left <= 0) {
            break;
        }
        pollfd pfd{display_->fd(), POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(left * 1000) + 1);
    }
    lastSent_.reset();
}

void X11SyntheticKeyboard::selectRawKeys(bool on) {
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawButtonPress); // always: a job checks for clicks before it types
    if (on) {
        XISetMask(mask, XI_RawKeyPress);
        XISetMask(mask, XI_RawKeyRelease);
    }
    XIEventMask events{XIAllMasterDevices, sizeof mask, mask};
    XISelectEvents(display_->get(), display_->root(), &events, 1);
}

void X11SyntheticKeyboard::releaseKeysDown(const ServerKeyboardState& state) {
    // Measured: a key the user still holds stays down on the master (also when a grab
    // holds the keyboard it is on): our press of it is swallowed, and a held Shift
    // capitalises what we type. An XTest release lets go of it on the master even
    // when another device holds it; the user's own release later is then dropped.
    for (unsigned keycode = 8; keycode < 256; ++keycode) {
        if (state.keyDown(keycode)) {
            sendKey(keycode, false, true);
        }
    }
}

void X11SyntheticKeyboard::readKeyboardState() {
    XkbStateRec state{};
    if (XkbGetState(display_->get(), XkbUseCoreKbd, &state) == Success) {
        group_ = static_cast<unsigned>(state.locked_group);
        lockedMods_ = state.locked_mods;
    }
}

} // namespace qz::platform::x11
