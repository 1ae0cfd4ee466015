/*
 * Delivers test events to the handler installed by start(), but only while the hook is enabled;
 * otherwise they are dropped. During a hold, begun by holdKeys(), key presses are queued with
 * hold() until releaseHeldKeys() replays them in order. With a queue attached, a timer ends a hold
 * that is not released in time.
 */
#include "fakes/FakeInputHook.h"

namespace qz::fakes {

bool FakeInputHook::start(platform::InputHandler& handler) {
    if (!allowStart) {
        return false;
    }
    handler_ = &handler;
    enabled_ = true;
    return true;
}

void FakeInputHook::enable() {
    ++enableCalls;
    if (handler_ != nullptr) {
        enabled_ = true;
    }
}

bool FakeInputHook::setHotkey(std::optional<platform::Hotkey> wanted) {
    // Giving up the hotkey (nullopt) succeeds even when it is unavailable; a failed claim also
    // loses the previous hotkey.
    if (wanted && !hotkeyAvailable) {
        hotkey.reset();
        return false;
    }
    hotkey = wanted;
    return true;
}

bool FakeInputHook::holdKeys() {
    if (!canHold || !isEnabled()) {
        return false;
    }
    // A repeated call during a hold arms no second timer. The generation makes an outdated timer
    // harmless: the first hold captures 1, its release moves the counter to 2 and the next hold
    // captures 3, so the first timer cannot cut that one short.
    if (!holding_ && queue != nullptr) {
        queue->postAfter(maxHold, [this, generation = ++holdGeneration_] {
            if (holding_ && generation == holdGeneration_) {
                releaseHeldKeys();
            }
        });
    }
    holding_ = true;
    ++holdsBegun;
    return true;
}

void FakeInputHook::hold(platform::KeyCode keyCode, platform::ModifierFlags flags) {
    held_.push_back({keyCode, flags});
}

void FakeInputHook::releaseHeldKeys() {
    holding_ = false;
    ++holdGeneration_;
    // A delivered key may start the next hold (a Space ending the next word): the rest
    // waits for that one.
    while (!holding_ && !held_.empty()) {
        // Copied and popped before the replay, because the callback may re-enter the hook and
        // change the queue.
        const HeldPress press = held_.front();
        held_.pop_front();
        if (replay) {
            replay(press.keyCode, press.flags);
        }
    }
}

bool FakeInputHook::keyDown(const platform::KeyEvent& event) {
    return isEnabled() && handler_->handleKeyDown(event);
}

void FakeInputHook::keyUp(const platform::KeyEvent& event) {
    if (isEnabled()) {
        handler_->handleKeyUp(event);
    }
}

void FakeInputHook::modifiersChanged(const platform::ModifierEvent& event) {
    if (isEnabled()) {
        handler_->handleModifiersChanged(event);
    }
}

void FakeInputHook::mouseDown() {
    if (isEnabled()) {
        handler_->handleMouseDown(false);
    }
}

void FakeInputHook::unseenTyping() {
    if (isEnabled()) {
        handler_->handleUnseenTyping();
    }
}

} // namespace qz::fakes
