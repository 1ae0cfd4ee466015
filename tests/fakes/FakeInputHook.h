#pragma once

// The global input hook of the fake desktop: the test (or the fake synthetic
// keyboard) feeds events through it to the installed handler.

#include "platform/InputHook.h"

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

    // Delivers a key press; true when the handler dropped it (or the hook is not installed: false).
    bool keyDown(const platform::KeyEvent& event);
    void keyUp(const platform::KeyEvent& event);
    void modifiersChanged(const platform::ModifierEvent& event);
    void mouseDown();
    // A held key repeated in the application, unseen key by key.
    void unseenTyping();
    // The system switches the hook off and tells the handler.
    void disable(platform::HookDisabledReason reason);
    // The system switches the hook off silently.
    void disableSilently() { enabled_ = false; }

    bool installed() const { return handler_ != nullptr; }

    bool allowStart = true;      // false: input cannot be observed (no permission)
    bool hotkeyAvailable = true; // false: another program holds the combination
    bool escapeConsumable = false;
    std::optional<platform::Hotkey> hotkey;
    int enableCalls = 0;

  private:
    platform::InputHandler* handler_ = nullptr;
    bool enabled_ = false;
};

} // namespace qz::fakes
