#pragma once

// The seat's input method on a wlroots compositor: its own connection and thread
// (a stalled main thread must not stall the user's keyboard), the keyboard grab
// for good, and our virtual keyboard that passes the user's keys on and types the
// replacements with the grab's keymap. Keys go through the KeyPipeline; the main
// thread hears of them through a Receiver and answers through this object.

#include "platform/Clock.h"
#include "platform/InputHook.h"
#include "platform/MainQueue.h"
#include "platform/wayland/InputMethodFront.h"
#include "platform/wayland/KeyPipeline.h"
#include "platform/wayland/KeyboardFacts.h"
#include "platform/wayland/TextFieldFacts.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qz::platform::wayland {

struct KeyMessage {
    KeyPipeline::Delivery delivery;
    KeyEvent event;
    std::optional<double> repeatDelay; // the application repeats this key when held
};

// Called on the main thread, in the order the grab saw things.
class InputMethodReceiver {
  public:
    virtual ~InputMethodReceiver() = default;
    virtual void keyPressed(const KeyMessage& message) = 0;
    virtual void keyReleased(const KeyEvent& event, std::uint32_t timeMs) = 0;
    virtual void modifiersChanged(const ModifierEvent& event) = 0;
    // Every held key was delivered again.
    virtual void redelivered() = 0;
    // A key reached the application without the main thread's verdict.
    virtual void passedUnjudged() = 0;
    // The focused text field changed, or its text moved under the caret.
    virtual void caretMoved() = 0;
};

// What the hook asks of the input method, on the main thread.
class InputMethodControl {
  public:
    virtual ~InputMethodControl() = default;
    // Connected and holding the keyboard.
    virtual bool isActive() const = 0;
    virtual void setReceiver(InputMethodReceiver* receiver) = 0;
    virtual void answer(const KeyPipeline::Delivery& delivery, Verdict verdict) = 0;
    virtual void releaseHeld() = 0;
    // The latest press the main thread took up: a replacement made now follows it.
    virtual void noteClaimed(std::uint64_t id) = 0;
    // The latest press that reached the application.
    virtual std::uint64_t lastSentPress() const = 0;
};

class WaylandInputMethod : public InputMethodControl {
  public:
    WaylandInputMethod(MainQueue& mainQueue, Clock& clock, KeyboardFacts& keyboard,
                       TextFieldFacts& textField, InputMethodEndpoint endpoint = {});
    ~WaylandInputMethod() override;
    WaylandInputMethod(const WaylandInputMethod&) = delete;
    WaylandInputMethod& operator=(const WaylandInputMethod&) = delete;

    // Connects ($WAYLAND_SOCKET when KWin started us, else $WAYLAND_DISPLAY), takes the
    // input method and its keyboard and starts the thread; false with a reason otherwise.
    bool start(std::string& error);
    void stop();
    bool isActive() const override { return active_.load(); }
    // Called once, on the input method's thread, when the compositor went away.
    void setOnLost(std::function<void()> onLost) { onLost_ = std::move(onLost); }

    void setReceiver(InputMethodReceiver* receiver) override;
    void answer(const KeyPipeline::Delivery& delivery, Verdict verdict) override;
    void releaseHeld() override;
    void noteClaimed(std::uint64_t id) override { lastClaimed_.store(id); }
    std::uint64_t lastSentPress() const override;

    // Any thread (the synthetic-typing queue's): a replacement's keys.
    std::uint64_t replacementFence() const { return lastClaimed_.load(); }
    void type(std::uint64_t fence, std::vector<TypedAction> actions);
    // The compositor switched to layout `group` at our request. The grab learns it only
    // after the next key has been read on the old one: take it as known now.
    void assumeGroup(std::uint32_t group);

    class Connection; // the Wayland side, on its thread

  private:
    void post(std::function<void(Connection&)> command);

    MainQueue& mainQueue_;
    Clock& clock_;
    KeyboardFacts& keyboard_;
    TextFieldFacts& textField_;
    InputMethodEndpoint endpoint_;
    std::function<void()> onLost_;
    std::shared_ptr<InputMethodReceiver*> receiver_;
    std::unique_ptr<Connection> connection_;
    std::atomic<bool> active_{false};
    std::atomic<std::uint64_t> lastClaimed_{0};
};

} // namespace qz::platform::wayland
