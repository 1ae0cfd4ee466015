#pragma once

// The global input hook of the fake desktop: the test (or the fake synthetic
// keyboard) feeds events through it to the installed handler.

#include "platform/InputHook.h"
#include "platform/MainQueue.h"

#include <deque>
#include <functional>
#include <optional>

namespace qz::fakes {

class FakeInputHook : public platform::InputHook {
  public:
    bool start(platform::InputHandler& handler) override;
    void stop() override { handler_ = nullptr; }
    bool isEnabled() const override { return handler_ != nullptr && enabled_; }
    void enable() override;
    void setEscapeConsumable(bool consumable) override { escapeConsumable = consumable; }
    bool setHotkey(std::optional<platform::Hotkey> hotkey) override;
    bool holdKeys() override;
    void releaseHeldKeys() override;

    // Whether a key pressed now is held: the typist then hands it to hold() instead.
    bool isHolding() const { return holding_; }
    // A key press (with the modifiers held for it) kept until the hold ends.
    void hold(platform::KeyCode keyCode, platform::ModifierFlags flags);
    // Presses a held key once the hold ends, on the layout active then, as the typist would.
    std::function<void(platform::KeyCode, platform::ModifierFlags)> replay;

    // Delivers a key press; true when the handler dropped it (or the hook is not installed: false).
    bool keyDown(const platform::KeyEvent& event);
    void keyUp(const platform::KeyEvent& event);
    void modifiersChanged(const platform::ModifierEvent& event);
    void mouseDown();
    // A held key repeated in the application, unseen key by key.
    void unseenTyping();
    // The hook is cut off (the display server went away).
    void disableSilently() { enabled_ = false; }

    bool installed() const { return handler_ != nullptr; }

    bool allowStart = true; // false: input cannot be observed (no permission)
    bool canHold = true;    // false: keys come through a device that cannot be held
    // As the real hook, a hold ends by itself after this long (when a queue is attached).
    static constexpr double maxHold = 1.0;
    platform::MainQueue* queue = nullptr;
    int holdsBegun = 0;
    bool hotkeyAvailable = true; // false: another program holds the combination
    bool escapeConsumable = false;
    std::optional<platform::Hotkey> hotkey;
    int enableCalls = 0;

  private:
    struct HeldPress {
        platform::KeyCode keyCode;
        platform::ModifierFlags flags;
    };
    platform::InputHandler* handler_ = nullptr;
    bool enabled_ = false;
    bool holding_ = false;
    int holdGeneration_ = 0;
    std::deque<HeldPress> held_;
};

} // namespace qz::fakes
