#pragma once

#include "platform/KeyCodes.h"

#include <optional>
#include <string>

namespace qz::platform {

struct KeyEvent {
    KeyCode keyCode = 0;
    ModifierFlags flags = 0;
    std::string chars;         // text the key produces (may be empty)
    bool ownSynthetic = false; // posted by this process's synthetic keyboard
};

struct ModifierEvent {
    KeyCode keyCode = 0; // the modifier key that changed
    ModifierFlags flags = 0;
    bool ownSynthetic = false;
};

// Receives what the hook sees, on the main thread.
class InputHandler {
  public:
    virtual ~InputHandler() = default;
    // Answer at once: true drops the key, false lets it reach the application.
    virtual bool handleKeyDown(const KeyEvent& event) = 0;
    virtual void handleKeyUp(const KeyEvent& event) = 0;
    virtual void handleModifiersChanged(const ModifierEvent& event) = 0;
    virtual void handleMouseDown(bool ownSynthetic) = 0;
    // Text reached the application that the hook could not follow key by key (a held
    // key repeating): what was typed so far is no longer known.
    virtual void handleUnseenTyping() {}
};

// A key combination the hook must be able to swallow.
struct Hotkey {
    KeyCode keyCode = 0;
    ModifierFlags modifiers = 0;
};

// The global input hook: every key and mouse press of the user's session.
class InputHook {
  public:
    virtual ~InputHook() = default;
    // Installs the hook; false when input cannot be observed (no display, no permission).
    virtual bool start(InputHandler& handler) = 0;
    virtual void stop() = 0;
    // False when not installed or cut off (the display server went away).
    virtual bool isEnabled() const = 0;
    // Reinstalls a started hook that was cut off; no effect when not started.
    virtual void enable() = 0;
    // Whether Esc may be swallowed now (an undo is possible); hooks that can drop any key ignore
    // it.
    virtual void setEscapeConsumable(bool consumable) = 0;
    // The extra hotkey to swallow, or none; false when it cannot be claimed (taken by another
    // program).
    virtual bool setHotkey(std::optional<Hotkey> hotkey) = 0;
    // Holds the user's keys from now on (main thread, at the decision to replace text): they
    // reach neither the application nor the handler until releaseHeldKeys(), which delivers
    // them in order, each as typed at that moment, to both. False when this input cannot be
    // held (keys then keep flowing while the replacement is typed).
    virtual bool holdKeys() { return false; }
    virtual void releaseHeldKeys() {}
};

} // namespace qz::platform
