#pragma once

// The key hook on a wlroots compositor: the input method's keyboard grab. Every key
// can be dropped here, so Esc and the hotkey are plain filters, and keys are held
// simply by not answering them until the replacement is typed. No pointer events
// reach an input method: a click that moves the caret shows only as the focused
// text field's text jumping (or another field taking the focus), and that is what
// is reported as a click.

#include "platform/InputHook.h"
#include "platform/MainQueue.h"
#include "platform/wayland/WaylandInputMethod.h"
#include "platform/x11/AutorepeatGuard.h"

#include <deque>
#include <optional>

namespace qz::platform::wayland {

class WaylandInputHook : public InputHook, private InputMethodReceiver {
  public:
    WaylandInputHook(InputMethodControl& inputMethod, MainQueue& mainQueue);
    ~WaylandInputHook() override;

    bool start(InputHandler& handler) override;
    void stop() override;
    bool isEnabled() const override;
    // A lost compositor ends the program; there is nothing to reinstall.
    void enable() override {}
    void setEscapeConsumable(bool consumable) override { escapeConsumable_ = consumable; }
    bool setHotkey(std::optional<Hotkey> hotkey) override;
    bool holdKeys() override;
    void releaseHeldKeys() override;

  private:
    void keyPressed(const KeyMessage& message) override;
    void keyReleased(const KeyEvent& event, std::uint32_t timeMs) override;
    void modifiersChanged(const ModifierEvent& event) override;
    void redelivered() override;
    void passedUnjudged() override;
    void caretMoved() override;

    // claimed: this delivery was taken up already (it waited behind a release).
    void judge(const KeyMessage& message, bool claimed);
    void judgeLate(const KeyMessage& message);

    InputMethodControl& inputMethod_;
    x11::AutorepeatGuard autorepeat_;
    InputHandler* handler_ = nullptr;
    bool escapeConsumable_ = false;
    bool holding_ = false;
    // Releases whose held keys have not all come back yet; keys arriving meanwhile were
    // typed after them and wait here.
    int redeliveries_ = 0;
    std::deque<KeyMessage> waiting_;
};

} // namespace qz::platform::wayland
