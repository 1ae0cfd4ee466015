#include "platform/x11/KeyHold.h"

#include "log/Log.h"

#include <string>
#include <utility>

namespace qz::platform::x11 {

KeyHold::KeyHold(Port port, platform::MainQueue& mainQueue)
    : port_(std::move(port)), mainQueue_(mainQueue) {}

KeyHold::~KeyHold() {
    abandon();
}

void KeyHold::track(unsigned keycode, bool press) {
    if (press) {
        physicallyDown_.insert(keycode);
    } else {
        physicallyDown_.erase(keycode);
    }
}

void KeyHold::noteKey(unsigned keycode, bool press) {
    track(keycode, press);
    if (!press && state_ == State::idle && lateModifiers_.erase(keycode) != 0) {
        port_.send(keycode, false, false);
        port_.flush();
    }
    // While holding, only keys pressed before the grab took effect still come this way
    // (the grabbed ones come through onGrabbedKey): a modifier among them is down on the
    // master when the replacement starts, like one held before the decision.
    if (state_ == State::holding && port_.isModifier(keycode)) {
        if (press) {
            modifiersAtStart_.insert(keycode);
        } else {
            modifiersAtStart_.erase(keycode);
        }
    }
}

bool KeyHold::begin() {
    if (state_ == State::idle && !port_.grab()) {
        return false;
    }
    if (state_ == State::idle) {
        modifiersAtStart_.clear();
        lateModifiers_.clear(); // still down: among the keys physically down
    }
    for (const auto* keys : {&physicallyDown_, &pressedByUs_}) {
        for (const unsigned keycode : *keys) {
            if (port_.isModifier(keycode)) {
                modifiersAtStart_.insert(keycode);
            }
        }
    }
    state_ = State::holding;
    timer_ = mainQueue_.after(maxHold, [this] {
        if (state_ == State::holding) {
            qzLog("hold: замена не закончилась вовремя, клавиши отпущены");
            end();
        }
    });
    return true;
}

void KeyHold::onGrabbedKey(unsigned keycode, bool press, bool repeat) {
    if (repeat) {
        return;
    }
    if (state_ == State::idle) {
        track(keycode, press);
        // Sent by the server before it took in our ungrab: the key is in nobody else's
        // hands. Its release, if still to come, goes to the master, which then no longer
        // holds the key (the release is dropped): so it is typed as a tap. Not a modifier:
        // the keys typed with it go straight to the application, and need it down.
        if (press && port_.isModifier(keycode)) {
            port_.send(keycode, true, true);
            lateModifiers_.insert(keycode);
        } else if (press) {
            port_.send(keycode, true, true);
            port_.send(keycode, false, true);
        } else {
            lateModifiers_.erase(keycode);
            port_.send(keycode, false, true);
        }
        port_.flush();
        return;
    }
    track(keycode, press);
    if (state_ == State::holding) {
        queue_.push_back({keycode, press});
        return;
    }
    pass({keycode, press});
    port_.flush();
    armStillTimer();
    finishIfNothingDown();
}

void KeyHold::onGrabbedButton(unsigned button, bool press, int x, int y) {
    if (state_ == State::idle) {
        // As for a key: the press is made a click, so no button stays down. Its release,
        // often sent with it, then has nothing left to do: made a click too it would make
        // a double click, which selects the word or the space at the caret.
        if (press) {
            port_.sendButton(button, true, x, y);
            port_.sendButton(button, false, x, y);
            port_.flush();
        }
        return;
    }
    const Held event{button, press, true, x, y};
    if (state_ == State::holding) {
        queue_.push_back(event);
        return;
    }
    pass(event);
    port_.flush();
    armStillTimer();
    finishIfNothingDown();
}

void KeyHold::onGrabbedMotion(int x, int y) {
    if (state_ == State::holding) {
        heldMotion_ = Point{x, y};
    } else {
        port_.moveTo(x, y);
        port_.flush();
    }
}

void KeyHold::end() {
    if (state_ != State::holding) {
        return;
    }
    state_ = State::passingThrough;
    timer_.cancel();
    // The modifiers held when the hold began were released on the master for the
    // replacement: pressed again first, since the held keys were typed with them (a
    // release among the held keys lets go of them in turn).
    for (const unsigned keycode : modifiersAtStart_) {
        port_.send(keycode, false, false);
        port_.send(keycode, true, false);
        pressedByUs_.insert(keycode);
    }
    modifiersAtStart_.clear();
    while (!queue_.empty()) {
        const Held event = queue_.front();
        queue_.pop_front();
        pass(event);
    }
    if (heldMotion_) {
        port_.moveTo(heldMotion_->x, heldMotion_->y);
        heldMotion_.reset();
    }
    port_.flush();
    armStillTimer();
    finishIfNothingDown();
}

void KeyHold::armStillTimer() {
    // Counted from the last key: typing on through the grab is no reason to end it.
    timer_ = mainQueue_.after(maxPassThrough, [this] {
        if (state_ == State::passingThrough) {
            std::string keys;
            for (const unsigned keycode : pressedByUs_) {
                keys += " " + std::to_string(keycode);
            }
            qzLog("hold: клавиши удерживаются слишком долго, захват снят:" + keys);
            ungrab();
        }
    });
}

void KeyHold::pass(const Held& event) {
    if (event.button) {
        port_.sendButton(event.keycode, event.press, event.x, event.y);
        if (event.press) {
            buttonsPressedByUs_.insert(event.keycode);
        } else {
            buttonsPressedByUs_.erase(event.keycode);
        }
        return;
    }
    if (event.press && port_.isModifier(event.keycode) && pressedByUs_.contains(event.keycode)) {
        port_.send(event.keycode, false, false); // a press of a held modifier is dropped
    }
    port_.send(event.keycode, event.press, true);
    if (event.press) {
        pressedByUs_.insert(event.keycode);
    } else {
        // Also for keys down before the hold: their release was taken by the grab, and
        // the master would keep them down.
        pressedByUs_.erase(event.keycode);
    }
}

void KeyHold::finishIfNothingDown() {
    quietTimer_.cancel();
    if (state_ != State::passingThrough || !pressedByUs_.empty() || !buttonsPressedByUs_.empty()) {
        return;
    }
    // Not at once: a key the user presses while the server takes in the ungrab reaches
    // the application directly, ahead of one still on its way to us (measured: "для"
    // came out "лдя" at 40 keys/s). In a pause between keys that is unlikely.
    quietTimer_ = mainQueue_.after(quietBeforeUngrab, [this] {
        if (state_ != State::passingThrough || !pressedByUs_.empty() ||
            !buttonsPressedByUs_.empty()) {
            return;
        }
        // A busy main thread finds the moment over with the grab's keys still unread:
        // ungrabbing now would let the keys typed next overtake them.
        if (port_.inputWaiting && port_.inputWaiting()) {
            finishIfNothingDown();
            return;
        }
        ungrab();
    });
}

void KeyHold::abandon() {
    const auto late = std::exchange(lateModifiers_, {});
    for (const unsigned keycode : late) {
        port_.send(keycode, false, false);
    }
    if (state_ == State::idle) {
        if (!late.empty()) {
            port_.flush();
        }
        return;
    }
    if (state_ == State::holding) {
        end();
    }
    ungrab();
}

void KeyHold::ungrab() {
    for (const unsigned keycode : pressedByUs_) {
        port_.send(keycode, false, false);
    }
    pressedByUs_.clear();
    for (const unsigned button : buttonsPressedByUs_) {
        port_.sendButton(button, false, -1, -1);
    }
    buttonsPressedByUs_.clear();
    heldMotion_.reset();
    queue_.clear();
    quietTimer_.cancel();
    timer_.cancel();
    port_.ungrab();
    port_.flush();
    state_ = State::idle;
}

} // namespace qz::platform::x11
