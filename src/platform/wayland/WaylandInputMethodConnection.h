#pragma once

// The input method's Wayland connection and the thread that serves it. Everything
// here but post() and shutdown() runs on that thread.

#include "platform/wayland/InputMethodFront.h"
#include "platform/wayland/KeyPipeline.h"
#include "platform/wayland/WaylandInputMethod.h"
#include "platform/wayland/WaylandInputMethodHandles.h"
#include "platform/wayland/WaylandInputMethodKeymap.h"
#include "platform/x11/XkbTypedText.h"

#include <map>
#include <mutex>
#include <thread>

namespace qz::platform::wayland {

struct ConnectionPorts {
    MainQueue* mainQueue = nullptr;
    Clock* clock = nullptr;
    KeyboardFacts* keyboard = nullptr;
    TextFieldFacts* textField = nullptr;
    std::shared_ptr<InputMethodReceiver*> receiver;
    std::function<void()> lost; // on the thread, once
    InputMethodEndpoint endpoint;
};

std::unique_ptr<InputMethodFront> makeInputMethodFront(InputMethodProtocol protocol,
                                                       WaylandInputMethod::Connection& connection);

// A reactivated text input whose text is unchanged is the same field (the compositor
// re-enters the focus on every new keyboard device), one with other text is another
// field; in the same field, the caret moving over unchanged text was not typing.
bool textJumped(const TextField& lastActive, bool wasActive, const TextField& now);

class WaylandInputMethod::Connection {
  public:
    explicit Connection(ConnectionPorts ports);
    ~Connection();

    bool open(std::string& error);
    void run();
    void shutdown();
    void post(std::function<void(Connection&)> command);

    // Any thread.
    std::uint64_t lastSentPress() const { return pipeline_.lastSentPress(); }

    void answer(std::uint64_t id, std::uint32_t round, Verdict verdict);
    void releaseHeld();
    void type(std::uint64_t fence, std::vector<TypedAction> actions);
    void assumeGroup(std::uint32_t group);

    // The front's events.
    void keymap(std::uint32_t format, int fd, std::uint32_t size);
    void key(std::uint32_t timeMs, std::uint32_t key, bool pressed);
    void modifiers(const ModifierState& state);
    void repeatInfo(std::int32_t rate, std::int32_t delayMs);
    void activate();
    void deactivate();
    void surroundingText(const char* text, std::uint32_t cursor, std::uint32_t anchor);
    void contentType(std::uint32_t hint, std::uint32_t purpose);
    void done();

  private:
    void loop();
    void runCommands();
    void connectionLost();
    KeyPipeline::Port pipelinePort();
    void deliver(const KeyPipeline::Delivery& delivery);
    KeyEvent eventFor(std::uint32_t key, bool fresh);
    unsigned modifiersOfKey(unsigned xkbKeycode);
    ModifierFlags flagsAfterModifierKey(unsigned xkbKeycode, unsigned keyMods, bool pressed);
    void toMain(std::function<void(InputMethodReceiver&)> call);

    ConnectionPorts ports_;
    WlDisplayPtr display_;
    std::unique_ptr<InputMethodFront> front_;

    int wakeFd_ = -1;
    std::mutex mutex_;
    std::vector<std::function<void(Connection&)>> commands_;
    bool stopping_ = false;
    std::thread thread_;

    // The thread's own.
    KeyPipeline pipeline_;
    KeymapUploads uploads_;
    x11::XkbContextPtr context_;
    x11::XkbKeymapPtr keymap_;
    x11::XkbStatePtr state_;
    x11::XkbStatePtr scratch_;
    x11::XkbTypedText typedText_;
    std::map<unsigned, unsigned> heldModifierKeys_; // xkb keycode → modifier bits it sets
    ModifierState grabModifiers_;
    std::optional<double> repeatDelay_ = 0.6;
    KeyMessage nextPress_; // the press being entered, for its delivery
    TextField pending_;
    TextField current_;
    TextField lastActive_;
    bool lost_ = false;
};

} // namespace qz::platform::wayland
