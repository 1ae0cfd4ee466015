#include "platform/wayland/KeyboardFacts.h"

namespace qz::platform::wayland {

KeyboardFacts::KeyboardFacts(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

KeyboardFacts::~KeyboardFacts() = default;

void KeyboardFacts::setKeymap(x11::XkbKeymapPtr keymap, std::string text) {
    {
        const std::lock_guard lock(mutex_);
        keymap_ = std::move(keymap);
        text_ = std::move(text);
    }
    notifySoon();
}

void KeyboardFacts::setGroup(std::uint32_t group) {
    {
        const std::lock_guard lock(mutex_);
        if (group_ == group) {
            return;
        }
        group_ = group;
    }
    notifySoon();
}

x11::XkbKeymapPtr KeyboardFacts::keymap() const {
    const std::lock_guard lock(mutex_);
    return keymap_;
}

std::string KeyboardFacts::keymapText() const {
    const std::lock_guard lock(mutex_);
    return text_;
}

std::optional<std::uint32_t> KeyboardFacts::group() const {
    const std::lock_guard lock(mutex_);
    return group_;
}

Subscription KeyboardFacts::observeChanges(std::function<void()> observer) {
    return observers_->subscribe(std::move(observer));
}

void KeyboardFacts::notifySoon() {
    // The observers live on the main thread; a change after this object went is dropped.
    mainQueue_.post([weak = std::weak_ptr<Observers<>>(observers_)] {
        if (const auto observers = weak.lock()) {
            observers->notify();
        }
    });
}

} // namespace qz::platform::wayland
