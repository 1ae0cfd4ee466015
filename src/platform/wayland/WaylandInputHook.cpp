#include "platform/wayland/WaylandInputHook.h"

namespace qz::platform::wayland {

WaylandInputHook::WaylandInputHook(InputMethodControl& inputMethod, MainQueue& mainQueue)
    : inputMethod_(inputMethod), autorepeat_(mainQueue, [this] {
          // The application repeats a held key itself: text came that we did not see.
          if (handler_ != nullptr) {
              handler_->handleUnseenTyping();
          }
      }) {}

WaylandInputHook::~WaylandInputHook() {
    stop();
}

bool WaylandInputHook::start(InputHandler& handler) {
    handler_ = &handler;
    inputMethod_.setReceiver(this);
    return inputMethod_.isActive();
}

void WaylandInputHook::stop() {
    inputMethod_.setReceiver(nullptr);
    handler_ = nullptr;
    autorepeat_.reset();
    if (holding_ || redeliveries_ > 0) {
        holding_ = false;
        inputMethod_.releaseHeld();
    }
}

bool WaylandInputHook::isEnabled() const {
    return handler_ != nullptr && inputMethod_.isActive();
}

bool WaylandInputHook::setHotkey(std::optional<Hotkey>) {
    // The grab sees every key after the compositor's own bindings; the router matches it.
    return true;
}

bool WaylandInputHook::holdKeys() {
    if (handler_ == nullptr || !inputMethod_.isActive()) {
        return false;
    }
    holding_ = true;
    return true;
}

void WaylandInputHook::releaseHeldKeys() {
    if (!holding_) {
        return;
    }
    holding_ = false;
    ++redeliveries_;
    inputMethod_.releaseHeld();
}

void WaylandInputHook::keyPressed(const KeyMessage& message) {
    const auto& d = message.delivery;
    if (redeliveries_ > 0 && !d.again) {
        // Typed after keys that are coming back: judged after them. Taken up now, so
        // that it waits for us instead of passing unjudged.
        if (d.ticket->claim(d.round)) {
            waiting_.push_back(message);
        } else if (handler_ != nullptr) {
            handler_->handleUnseenTyping();
        }
        return;
    }
    judge(message, false);
}

void WaylandInputHook::judge(const KeyMessage& message, bool claimed) {
    const auto& d = message.delivery;
    if (!claimed && !d.ticket->claim(d.round)) {
        if (handler_ != nullptr && d.ticket->closed(d.round)) {
            judgeLate(message);
        }
        return; // or delivered again since: that delivery counts
    }
    inputMethod_.noteClaimed(d.id);
    if (handler_ == nullptr) {
        inputMethod_.answer(d, Verdict::pass);
        return;
    }
    if (holding_) {
        inputMethod_.answer(d, Verdict::held);
        return;
    }
    // Whether Esc may be swallowed is decided at its press, as an X grab would: the
    // undo it starts gives the claim up before the verdict is sent.
    const bool mayDrop = message.event.keyCode != KEY_ESC || escapeConsumable_;
    const bool drop = handler_->handleKeyDown(message.event) && mayDrop;
    inputMethod_.answer(d, drop ? Verdict::drop : Verdict::pass);
    if (drop) {
        autorepeat_.reset();
    } else {
        autorepeat_.pressed(message.event.keyCode, d.timeMs,
                            d.again ? std::nullopt : message.repeatDelay);
    }
}

void WaylandInputHook::judgeLate(const KeyMessage& message) {
    // Passed on before we got to it. The engine may still follow it, unless it is a key
    // the engine could have wanted dropped, or keys after it reached the application too
    // (a replacement started now would erase them).
    const auto key = message.event.keyCode;
    const bool droppable =
        key == KEY_ENTER || key == KEY_KPENTER || key == KEY_TAB || key == KEY_ESC;
    if (droppable || holding_ || inputMethod_.lastSentPress() != message.delivery.id) {
        handler_->handleUnseenTyping();
        return;
    }
    inputMethod_.noteClaimed(message.delivery.id);
    handler_->handleKeyDown(message.event);
}

void WaylandInputHook::keyReleased(const KeyEvent& event, std::uint32_t timeMs) {
    autorepeat_.released(event.keyCode, timeMs);
    if (handler_ != nullptr) {
        handler_->handleKeyUp(event);
    }
}

void WaylandInputHook::modifiersChanged(const ModifierEvent& event) {
    if (handler_ != nullptr) {
        handler_->handleModifiersChanged(event);
    }
}

void WaylandInputHook::redelivered() {
    if (redeliveries_ == 0 || --redeliveries_ > 0) {
        return;
    }
    while (!waiting_.empty() && redeliveries_ == 0) {
        const KeyMessage message = std::move(waiting_.front());
        waiting_.pop_front();
        judge(message, true);
    }
}

void WaylandInputHook::passedUnjudged() {
    if (handler_ != nullptr) {
        handler_->handleUnseenTyping();
    }
}

void WaylandInputHook::caretMoved() {
    if (handler_ != nullptr) {
        handler_->handleMouseDown(false);
    }
}

} // namespace qz::platform::wayland
