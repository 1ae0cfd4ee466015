#include "platform/wayland/WaylandInputMethodConnection.h"

#include "log/Log.h"
#include "platform/wayland/KwinInputMethodFront.h"
#include "platform/wayland/WlrInputMethodFront.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qz::platform::wayland {
namespace {

using C = WaylandInputMethod::Connection;

constexpr ModifierFlags kShortcutFlags = Modifier::control | Modifier::super;

} // namespace

std::unique_ptr<InputMethodFront> makeInputMethodFront(InputMethodProtocol protocol,
                                                       WaylandInputMethod::Connection& connection) {
    if (protocol == InputMethodProtocol::kwin) {
        return std::make_unique<KwinInputMethodFront>(connection);
    }
    return std::make_unique<WlrInputMethodFront>(connection);
}

bool textJumped(const TextField& lastActive, bool wasActive, const TextField& now) {
    if (!now.active || !now.surrounding || !lastActive.surrounding) {
        return false;
    }
    if (!wasActive) {
        return lastActive.surrounding->text != now.surrounding->text;
    }
    const auto& was = *lastActive.surrounding;
    const auto& is = *now.surrounding;
    // Typing always changes the text. A changed text proves nothing: a text view reports
    // only the paragraph around the caret, so a Return starts again from nothing.
    return was.text == is.text && was.cursor != is.cursor;
}

C::Connection(ConnectionPorts ports)
    : ports_(std::move(ports)), pipeline_(pipelinePort()), context_(x11::newXkbContext()) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    front_ = makeInputMethodFront(ports_.endpoint.protocol, *this);
}

C::~Connection() {
    shutdown();
    // The objects before the connection they live on.
    front_.reset();
    display_.reset();
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

bool C::open(std::string& error) {
    const int fd = std::exchange(ports_.endpoint.socketFd, -1);
    display_.reset(fd >= 0 ? wl_display_connect_to_fd(fd) : wl_display_connect(nullptr));
    if (!display_) {
        error = "wayland: нет соединения с композитором";
        return false;
    }
    return front_->open(display_.get(), error);
}

void C::run() {
    thread_ = std::thread([this] { loop(); });
}

void C::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(wakeFd_, &one, sizeof one);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void C::post(std::function<void(Connection&)> command) {
    {
        const std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(wakeFd_, &one, sizeof one);
}

void C::runCommands() {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto n = read(wakeFd_, &count, sizeof count);
    std::vector<std::function<void(Connection&)>> commands;
    {
        const std::lock_guard lock(mutex_);
        commands.swap(commands_);
    }
    for (auto& command : commands) {
        command(*this);
    }
}

void C::loop() {
    wl_display* display = display_.get();
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
        }
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) {
                connectionLost();
                return;
            }
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            connectionLost();
            return;
        }
        int timeout = -1;
        if (const auto next = pipeline_.nextDeadline()) {
            const double wait = *next - ports_.clock->now();
            timeout = wait <= 0 ? 0 : static_cast<int>(std::ceil(wait * 1000));
        }
        pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = poll(fds, 2, timeout);
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            if (wl_display_read_events(display) < 0) {
                connectionLost();
                return;
            }
        } else {
            wl_display_cancel_read(display);
        }
        if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP)) != 0 &&
            (fds[0].revents & POLLIN) == 0) {
            connectionLost();
            return;
        }
        if (wl_display_dispatch_pending(display) < 0) {
            connectionLost();
            return;
        }
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            runCommands();
        }
        pipeline_.tick(ports_.clock->now());
        wl_display_flush(display);
    }
}

void C::connectionLost() {
    if (!std::exchange(lost_, true) && ports_.lost) {
        ports_.lost();
    }
}

void C::toMain(std::function<void(InputMethodReceiver&)> call) {
    ports_.mainQueue->post([slot = ports_.receiver, call = std::move(call)] {
        if (*slot != nullptr) {
            call(**slot);
        }
    });
}

KeyPipeline::Port C::pipelinePort() {
    KeyPipeline::Port port;
    port.sendKey = [this](std::uint32_t key, bool down, std::uint32_t timeMs) {
        if (timeMs == 0) {
            timeMs = static_cast<std::uint32_t>(ports_.clock->now() * 1000);
        }
        front_->sendKey(key, down, timeMs);
    };
    port.sendModifiers = [this](const ModifierState& m) { front_->sendModifiers(m); };
    port.deliver = [this](const KeyPipeline::Delivery& delivery) { deliver(delivery); };
    port.redelivered = [this] { toMain([](InputMethodReceiver& r) { r.redelivered(); }); };
    port.passedUnjudged = [this] { toMain([](InputMethodReceiver& r) { r.passedUnjudged(); }); };
    return port;
}

void C::deliver(const KeyPipeline::Delivery& delivery) {
    KeyMessage message;
    if (delivery.again) {
        // Held keys count as typed now: after the replacement, in today's layout.
        message.event = eventFor(delivery.key, false);
        message.repeatDelay = nextPress_.repeatDelay;
    } else {
        message = nextPress_;
    }
    message.delivery = delivery;
    toMain([message = std::move(message)](InputMethodReceiver& r) { r.keyPressed(message); });
}

KeyEvent C::eventFor(std::uint32_t key, bool fresh) {
    KeyEvent event;
    event.keyCode = static_cast<KeyCode>(key);
    if (!state_) {
        return event;
    }
    const unsigned keycode = key + 8;
    event.flags = xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_EFFECTIVE) & Modifier::all;
    if (!fresh || (event.flags & kShortcutFlags) != 0) {
        typedText_.reset();
        event.chars = x11::XkbTypedText::plain(state_.get(), keycode);
    } else {
        event.chars = typedText_.press(state_.get(), keycode);
    }
    return event;
}

void C::key(std::uint32_t timeMs, std::uint32_t key, bool pressed) {
    const double now = ports_.clock->now();
    const unsigned keycode = key + 8;
    if (const unsigned keyMods = modifiersOfKey(keycode); keyMods != 0) {
        const ModifierEvent event{static_cast<KeyCode>(key),
                                  flagsAfterModifierKey(keycode, keyMods, pressed), false};
        toMain([event](InputMethodReceiver& r) { r.modifiersChanged(event); });
        if (pressed) {
            pipeline_.press(key, timeMs, now, false);
        } else {
            pipeline_.release(key, timeMs);
        }
        return;
    }
    if (!pressed) {
        KeyEvent event = eventFor(key, false);
        toMain([event, timeMs](InputMethodReceiver& r) { r.keyReleased(event, timeMs); });
        pipeline_.release(key, timeMs);
        return;
    }
    nextPress_ = {};
    nextPress_.event = eventFor(key, true);
    if (keymap_ && xkb_keymap_key_repeats(keymap_.get(), keycode)) {
        nextPress_.repeatDelay = repeatDelay_;
    }
    pipeline_.press(key, timeMs, now);
}

unsigned C::modifiersOfKey(unsigned keycode) {
    if (!scratch_) {
        return 0;
    }
    xkb_state_update_mask(scratch_.get(), 0, 0, 0, 0, 0, grabModifiers_.group);
    xkb_state_update_key(scratch_.get(), keycode, XKB_KEY_DOWN);
    const auto mods = xkb_state_serialize_mods(scratch_.get(), XKB_STATE_MODS_EFFECTIVE);
    xkb_state_update_key(scratch_.get(), keycode, XKB_KEY_UP);
    return mods & Modifier::all;
}

ModifierFlags C::flagsAfterModifierKey(unsigned keycode, unsigned keyMods, bool pressed) {
    if (pressed) {
        heldModifierKeys_[keycode] = keyMods;
    } else {
        heldModifierKeys_.erase(keycode);
    }
    // The grab's modifiers come after the key: work out the flags after it here.
    ModifierFlags stillHeld = 0;
    for (const auto& [held, mods] : heldModifierKeys_) {
        stillHeld |= mods;
    }
    ModifierFlags after =
        state_ ? xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_EFFECTIVE) & Modifier::all
               : 0;
    return (after & ~keyMods) | (pressed ? keyMods : (stillHeld & keyMods));
}

void C::modifiers(const ModifierState& state) {
    grabModifiers_ = state;
    if (state_) {
        xkb_state_update_mask(state_.get(), state.depressed, state.latched, state.locked, 0, 0,
                              state.group);
    }
    ports_.keyboard->setGroup(state.group);
    pipeline_.modifiers(state);
}

void C::keymap(std::uint32_t format, int fd, std::uint32_t size) {
    const auto text = format == XKB_KEYMAP_FORMAT_TEXT_V1 ? readKeymapFile(fd, size) : std::nullopt;
    if (text && uploads_.shouldUpload(*text)) {
        auto keymap = x11::adoptKeymap(xkb_keymap_new_from_string(
            context_.get(), text->c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
        front_->keymapChanged(format, fd, size);
        if (keymap) {
            keymap_ = keymap;
            state_.reset(xkb_state_new(keymap.get()));
            scratch_.reset(xkb_state_new(keymap.get()));
            heldModifierKeys_.clear();
            modifiers(grabModifiers_);
            ports_.keyboard->setKeymap(std::move(keymap), *text);
        } else {
            qzLog("wayland: раскладку клавиатуры композитора не удалось разобрать");
        }
    }
    close(fd);
}

void C::repeatInfo(std::int32_t rate, std::int32_t delayMs) {
    repeatDelay_ = rate > 0 ? std::optional<double>(delayMs / 1000.0) : std::nullopt;
}

void C::activate() {
    // A new activation starts from a clean state.
    const std::uint32_t done = pending_.doneCount;
    pending_ = {};
    pending_.active = true;
    pending_.doneCount = done;
}

void C::deactivate() {
    pending_.active = false;
}

void C::surroundingText(const char* text, std::uint32_t cursor, std::uint32_t anchor) {
    pending_.surrounding = SurroundingText{text != nullptr ? text : "", cursor, anchor};
}

void C::contentType(std::uint32_t hint, std::uint32_t purpose) {
    pending_.hints = hint;
    pending_.purpose = purpose;
}

void C::done() {
    ++pending_.doneCount;
    const bool jumped = textJumped(lastActive_, current_.active, pending_);
    current_ = pending_;
    if (current_.active) {
        lastActive_ = current_;
    }
    ports_.textField->set(current_);
    if (jumped) {
        toMain([](InputMethodReceiver& r) { r.caretMoved(); });
    }
}

void C::answer(std::uint64_t id, std::uint32_t round, Verdict verdict) {
    pipeline_.answer(id, round, verdict, ports_.clock->now());
}

void C::releaseHeld() {
    pipeline_.releaseHeld(ports_.clock->now(), grabModifiers_.group);
}

void C::assumeGroup(std::uint32_t group) {
    ModifierState state = grabModifiers_;
    state.group = group;
    grabModifiers_ = state;
    if (state_) {
        xkb_state_update_mask(state_.get(), state.depressed, state.latched, state.locked, 0, 0,
                              group);
    }
    ports_.keyboard->setGroup(group);
    pipeline_.assumeUserGroup(group);
}

void C::type(std::uint64_t fence, std::vector<TypedAction> actions) {
    pipeline_.type(fence, std::move(actions));
}

} // namespace qz::platform::wayland
