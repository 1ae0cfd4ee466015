#pragma once

// The keyboard as the input method's grab describes it: the keymap the compositor
// gives every client and the active layout group. Written on the input method's
// thread, read on any; observers are called on the main thread after each change.

#include "platform/MainQueue.h"
#include "platform/Subscription.h"
#include "platform/x11/XkbHandles.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace qz::platform::wayland {

class KeyboardFacts {
  public:
    explicit KeyboardFacts(MainQueue& mainQueue);
    ~KeyboardFacts();
    KeyboardFacts(const KeyboardFacts&) = delete;
    KeyboardFacts& operator=(const KeyboardFacts&) = delete;

    // A keymap whose text differs from the last one; the group is kept.
    void setKeymap(x11::XkbKeymapPtr keymap, std::string text);
    void setGroup(std::uint32_t group);

    // None until the grab sent its first keymap.
    x11::XkbKeymapPtr keymap() const;
    std::string keymapText() const;
    std::optional<std::uint32_t> group() const;

    // Called on the main thread after a new keymap or group, until the subscription goes.
    Subscription observeChanges(std::function<void()> observer);

  private:
    void notifySoon();

    MainQueue& mainQueue_;
    mutable std::mutex mutex_;
    x11::XkbKeymapPtr keymap_;
    std::string text_;
    std::optional<std::uint32_t> group_;
    std::shared_ptr<Observers<>> observers_ = std::make_shared<Observers<>>();
};

} // namespace qz::platform::wayland
