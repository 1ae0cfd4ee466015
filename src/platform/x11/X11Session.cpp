#include "platform/x11/X11Session.h"

#include "log/Log.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <future>

namespace qz::platform::x11 {
namespace {

constexpr auto retryPause = std::chrono::seconds(1);

constexpr unsigned long kXkbEvents =
    XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbControlsNotifyMask;
// Every state change but the pointer buttons, which would wake us on each click.
constexpr unsigned long kStateDetails = XkbAllStateComponentsMask & ~XkbPointerButtonMask;

struct XkbDescDeleter {
    void operator()(XkbDescPtr desc) const { XkbFreeKeyboard(desc, 0, True); }
};

} // namespace

X11Session::X11Session(platform::MainQueue& mainQueue, std::string displayName)
    : mainQueue_(mainQueue), displayName_(std::move(displayName)) {}

X11Session::~X11Session() {
    watch_.reset();
}

bool X11Session::isConnected() const {
    return display_ && !display_->lost();
}

Display* X11Session::display() const {
    return isConnected() ? display_->get() : nullptr;
}

unsigned long X11Session::root() const {
    return isConnected() ? display_->root() : 0;
}

void X11Session::addListener(X11SessionListener* listener) {
    listeners_.push_back(listener);
}

void X11Session::removeListener(X11SessionListener* listener) {
    std::erase(listeners_, listener);
}

template <typename F> void X11Session::notify(F call) {
    // A listener may remove itself while being told.
    const auto listeners = listeners_;
    for (auto* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
            call(*listener);
        }
    }
}

bool X11Session::connect() {
    teardownIfLost();
    if (isConnected()) {
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (lastFailure_ && now - *lastFailure_ < retryPause) {
        return false;
    }
    const auto fail = [&](const char* why) {
        lastFailure_ = now;
        display_.reset();
        qzLog(std::string("x11: нет соединения с X-сервером: ") + why);
        return false;
    };
    display_ = X11Display::open(displayName_);
    if (!display_) {
        return fail("XOpenDisplay");
    }
    Display* dpy = display_->get();
    int opcode = 0;
    int errorBase = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy, &opcode, &xkbEventBase_, &errorBase, &major, &minor)) {
        return fail("нет XKB");
    }
    XkbSelectEvents(dpy, XkbUseCoreKbd, kXkbEvents, kXkbEvents);
    XkbSelectEventDetails(dpy, XkbUseCoreKbd, XkbStateNotify, kStateDetails, kStateDetails);
    keymapFingerprint_.clear(); // a new connection fetches afresh
    if (!reloadKeymap()) {
        return fail("раскладка не читается");
    }
    XkbStateRec state{};
    if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success) {
        applyMasks({state.base_mods, state.latched_mods, state.locked_mods, state.base_group,
                    state.latched_group, state.locked_group},
                   state.mods);
    }
    readRepeat();
    watch_ = mainQueue_.watchReadable(
        display_->fd(), lifetime_.guard([this] { onReadable(); }),
        // A round trip made while answering a key (a device grab, an error trap) reads
        // the events behind it: left there, our own grab of the next Return was never
        // answered and froze the keyboard.
        [this] { return display_ && !display_->lost() && XQLength(display_->get()) > 0; });
    if (!watch_) {
        return fail("watchReadable");
    }
    lastFailure_.reset();
    notify([](X11SessionListener& l) { l.onConnected(); });
    notify([](X11SessionListener& l) { l.onKeymapReloaded(); });
    drainSoon();
    return true;
}

void X11Session::teardownIfLost() {
    if (!display_ || !display_->lost()) {
        return;
    }
    watch_.reset();
    // Listeners let go of what they made on the connection while it still exists
    // (calls on a lost connection do nothing).
    notify([](X11SessionListener& l) { l.onDisconnected(); });
    display_.reset();
}

void X11Session::drainSoon() {
    if (drainPosted_) {
        return;
    }
    drainPosted_ = true;
    mainQueue_.post(lifetime_.guard([this] {
        drainPosted_ = false;
        onReadable();
    }));
}

void X11Session::waitUntilHandled(double timeoutSeconds) {
    auto handled = std::make_shared<std::promise<void>>();
    auto done = handled->get_future();
    // A task the guard drops (the session is gone) breaks the promise: no wait then.
    mainQueue_.post(lifetime_.guard([this, handled] {
        onReadable();
        handled->set_value();
    }));
    done.wait_for(std::chrono::duration<double>(timeoutSeconds));
}

void X11Session::onReadable() {
    if (display_ && !display_->lost()) {
        Display* dpy = display_->get();
        while (!display_->lost() && XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            dispatch(event);
            if (!display_) {
                return;
            }
        }
    }
    if (display_ && display_->lost()) {
        // Not from inside the watch's own callback: the watch is destroyed here.
        mainQueue_.post(lifetime_.guard([this] { teardownIfLost(); }));
    }
}

void X11Session::dispatch(XEvent& event) {
    if (event.type == xkbEventBase_) {
        handleXkbEvent(event);
        return;
    }
    Display* dpy = display_->get();
    if (event.type == GenericEvent && XGetEventData(dpy, &event.xcookie)) {
        notify([&](X11SessionListener& l) { l.onEvent(event); });
        XFreeEventData(dpy, &event.xcookie);
        return;
    }
    notify([&](X11SessionListener& l) { l.onEvent(event); });
}

void X11Session::handleXkbEvent(XEvent& event) {
    const auto& any = reinterpret_cast<const XkbAnyEvent&>(event);
    switch (any.xkb_type) {
    case XkbStateNotify: {
        const auto& s = reinterpret_cast<const XkbStateNotifyEvent&>(event);
        const unsigned before = lockedGroup_;
        applyMasks({s.base_mods, s.latched_mods, s.locked_mods, s.base_group, s.latched_group,
                    s.locked_group},
                   s.mods);
        if (lockedGroup_ != before) {
            notify([](X11SessionListener& l) { l.onGroupChanged(); });
        }
        break;
    }
    case XkbNewKeyboardNotify:
    case XkbMapNotify:
        if (reloadKeymap()) {
            notify([](X11SessionListener& l) { l.onKeymapReloaded(); });
        }
        break;
    case XkbControlsNotify:
        readRepeat();
        break;
    default:
        break;
    }
}

void X11Session::applyMasks(const Masks& masks, unsigned effectiveMods) {
    masks_ = masks;
    mods_ = effectiveMods;
    lockedGroup_ = static_cast<unsigned>(std::max(masks.lockedGroup, 0));
    if (state_) {
        xkb_state_update_mask(state_.get(), masks.baseMods, masks.latchedMods, masks.lockedMods,
                              static_cast<xkb_layout_index_t>(masks.baseGroup),
                              static_cast<xkb_layout_index_t>(masks.latchedGroup),
                              static_cast<xkb_layout_index_t>(masks.lockedGroup));
    }
}

bool X11Session::reloadKeymap() {
    // A switch between keyboards that share one keymap is announced as a new keyboard too
    // (each time the user's keys and our typed ones alternate): nothing to fetch then.
    std::string fingerprint = XkbServerKeymap::fingerprint(display_->get());
    if (keymap_ && !fingerprint.empty() && fingerprint == keymapFingerprint_) {
        return false;
    }
    auto fetched = serverKeymap_.fetch(display_->get());
    if (!fetched.keymap) {
        qzLog("x11: не удалось получить раскладку сервера");
        return false;
    }
    XkbStatePtr state(xkb_state_new(fetched.keymap.get()));
    if (!state) {
        return false;
    }
    state_ = std::move(state);
    keymap_ = std::move(fetched.keymap);
    keymapFingerprint_ = std::move(fingerprint);
    rulesNames_ = std::move(fetched.names);
    // The tracked state carries over; the server's events keep it current.
    applyMasks(masks_, mods_);
    return true;
}

void X11Session::readRepeat() {
    std::unique_ptr<XkbDescRec, XkbDescDeleter> desc(XkbAllocKeyboard());
    if (!desc ||
        XkbGetControls(display_->get(), XkbRepeatKeysMask | XkbControlsEnabledMask, desc.get()) !=
            Success ||
        desc->ctrls == nullptr) {
        repeatDelay_.reset();
        return;
    }
    if ((desc->ctrls->enabled_ctrls & XkbRepeatKeysMask) == 0) {
        repeatDelay_.reset();
    } else {
        repeatDelay_ = desc->ctrls->repeat_delay / 1000.0;
    }
}

} // namespace qz::platform::x11
