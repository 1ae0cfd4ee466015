#include "platform/x11/X11SyntheticKeyboard.h"

#include "log/Log.h"
#include "platform/x11/KeyCodeMap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <poll.h>
#include <vector>

namespace qz::platform::x11 {
namespace {

namespace Key = platform::Key;
namespace Mod = platform::Modifier;

constexpr double pollStep = 0.003;
constexpr double barrierWait = 0.3;

unsigned xKeycodeOf(platform::KeyCode key) {
    return KeyCodeMap::xKeycode(key).value_or(0);
}

// The word boundaries whose press starts a job.
const std::vector<unsigned>& triggerKeys() {
    static const std::vector<unsigned> keys = {xKeycodeOf(Key::space), xKeycodeOf(Key::returnKey),
                                               xKeycodeOf(Key::tab), xKeycodeOf(Key::keypadEnter),
                                               xKeycodeOf(Key::escape)};
    return keys;
}

const std::vector<unsigned>& modifierKeys() {
    // Shift, Control, Option (Alt, AltGr) and Command (Super), left and right.
    static const std::vector<unsigned> keys = [] {
        std::vector<unsigned> out;
        for (const platform::KeyCode mac : {56, 60, 59, 62, 58, 61, 55, 54}) {
            out.push_back(xKeycodeOf(mac));
        }
        out.push_back(92 /* <LVL3>, the third-level shift of evdev keymaps */);
        return out;
    }();
    return keys;
}

bool isDown(const char keys[32], unsigned keycode) {
    return keycode < 256 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

// The Unicode scalars of UTF-8 text; malformed bytes are skipped.
std::vector<char32_t> scalarsOf(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int length = b < 0x80           ? 1
                           : (b >> 5) == 0x6  ? 2
                           : (b >> 4) == 0xE  ? 3
                           : (b >> 3) == 0x1E ? 4
                                              : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            ++i;
            continue;
        }
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            c = (c << 6) |
                (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

} // namespace

X11SyntheticKeyboard::X11SyntheticKeyboard(SyntheticLedger& ledger, platform::Clock& clock,
                                           std::string displayName)
    : ledger_(ledger), clock_(clock), displayName_(std::move(displayName)) {}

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
        }
    }
}

bool X11SyntheticKeyboard::beginJob() {
    if (inJob_) {
        endJob();
    }
    if (!ensureConnected()) {
        return false;
    }
    restoreSpares();
    drainEvents();
    if (keymapStale_ || !keys_) {
        auto fetched = serverKeymap_.fetch(display_->get());
        keys_ = std::make_unique<XkbCharacterKeys>(fetched.keymap);
        keymapStale_ = !fetched.keymap;
    }
    waitForReleasedKeys();
    if (!keyboardFree()) {
        return false;
    }
    selectRawKeys(true);
    releaseHeldModifiers();
    readKeyboardState();
    groupToRestore_.reset();
    lastSent_.reset();
    heldByUs_.clear();
    inJob_ = true;
    return !display_->lost();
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
    const auto keycode = KeyCodeMap::xKeycode(keyCode);
    if (!keycode || !ensureConnected()) {
        return;
    }
    // Command shortcuts are Control shortcuts here (copy is Ctrl+C).
    std::vector<unsigned> mods;
    if ((flags & Mod::shift) != 0) {
        mods.push_back(xKeycodeOf(Key::leftShift));
    }
    if ((flags & (Mod::control | Mod::command)) != 0) {
        mods.push_back(xKeycodeOf(59));
    }
    if ((flags & Mod::option) != 0) {
        mods.push_back(xKeycodeOf(58));
    }
    if (down) {
        for (const unsigned m : mods) {
            sendKey(m, true);
        }
        sendKey(*keycode, true);
    } else {
        sendKey(*keycode, false);
        for (auto it = mods.rbegin(); it != mods.rend(); ++it) {
            sendKey(*it, false);
        }
    }
    XFlush(display_->get());
}

void X11SyntheticKeyboard::postText(const std::string& run, bool down) {
    // Each character is pressed and released on the down event.
    if (!down || !ensureConnected()) {
        return;
    }
    for (const char32_t c : scalarsOf(run)) {
        typeCharacter(c);
    }
    XFlush(display_->get());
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
    if (!lastSent_ || !display_ || display_->lost()) {
        return;
    }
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
            if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_ ||
                !XGetEventData(dpy, &event.xcookie)) {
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
    if (on) {
        XISetMask(mask, XI_RawKeyPress);
        XISetMask(mask, XI_RawKeyRelease);
    }
    XIEventMask events{XIAllMasterDevices, sizeof mask, mask};
    XISelectEvents(display_->get(), display_->root(), &events, 1);
}

void X11SyntheticKeyboard::waitForReleasedKeys() {
    // Typing while the user still holds the trigger key loses presses; a held modifier
    // changes what every key types, and a release we send for a key held on another
    // device is dropped by the server, so modifiers get longer.
    const double start = clock_.now();
    while (!display_->lost()) {
        char keys[32] = {};
        XQueryKeymap(display_->get(), keys);
        const auto anyDown = [&](const std::vector<unsigned>& list) {
            return std::any_of(list.begin(), list.end(),
                               [&](unsigned k) { return isDown(keys, k); });
        };
        const double waited = clock_.now() - start;
        const bool waitTrigger = waited < releaseWait && anyDown(triggerKeys());
        const bool waitModifier = waited < modifierReleaseWait && anyDown(modifierKeys());
        if (!waitTrigger && !waitModifier) {
            return;
        }
        clock_.sleepFor(pollStep);
    }
}

void X11SyntheticKeyboard::releaseHeldModifiers() {
    char keys[32] = {};
    XQueryKeymap(display_->get(), keys);
    for (const unsigned k : modifierKeys()) {
        if (isDown(keys, k)) {
            // Held on another device the server may drop this release: optional.
            sendKey(k, false, true);
        }
    }
}

bool X11SyntheticKeyboard::keyboardFree() {
    // Our own hook holds a grab for a moment while it decides about a key; another
    // program's grab (a password prompt, a screen locker) lasts.
    Display* dpy = display_->get();
    const double deadline = clock_.now() + grabWait;
    while (!display_->lost()) {
        const int status =
            XGrabKeyboard(dpy, display_->root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status == GrabSuccess) {
            XUngrabKeyboard(dpy, CurrentTime);
            XFlush(dpy);
            return true;
        }
        if (status != AlreadyGrabbed && status != GrabFrozen) {
            return true; // cannot tell; do not refuse for it
        }
        if (clock_.now() >= deadline) {
            qzLog("synth: клавиатура захвачена другой программой");
            return false;
        }
        clock_.sleepFor(pollStep);
    }
    return false;
}

void X11SyntheticKeyboard::readKeyboardState() {
    XkbStateRec state{};
    if (XkbGetState(display_->get(), XkbUseCoreKbd, &state) == Success) {
        group_ = static_cast<unsigned>(state.locked_group);
        lockedMods_ = state.locked_mods;
    }
}

} // namespace qz::platform::x11
