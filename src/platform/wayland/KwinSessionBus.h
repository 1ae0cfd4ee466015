#pragma once

// KWin's services on the session bus, served on a thread of our own (the program's
// main loop runs no GLib context): the layout switch of org.kde.keyboard /Layouts and
// its layoutChanged signal, and org.kde.kwin.VirtualKeyboard, whose forceActivate keeps
// the input method on for windows without text input (XWayland windows never ask
// for one): it is called again whenever KWin turns the input method off.

#include "platform/wayland/CompositorLayouts.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;

namespace qz::platform::wayland {

class KwinSessionBus {
  public:
    struct Handlers {
        // On the bus thread: KWin's active layout is now `index`.
        std::function<void(unsigned index)> layoutChanged;
        bool keepInputMethodActive = true;
    };

    KwinSessionBus() = default;
    ~KwinSessionBus();
    KwinSessionBus(const KwinSessionBus&) = delete;
    KwinSessionBus& operator=(const KwinSessionBus&) = delete;

    // address: a bus address, empty for the session bus. False when it cannot be reached.
    bool start(const std::string& address, Handlers handlers);
    void stop();

    // Any thread; waits at most timeout. None when KWin did not answer.
    std::optional<bool> setLayout(unsigned index, std::chrono::milliseconds timeout);

  private:
    void run(const std::string& address, std::promise<bool>* ready);
    void forceActivate();
    void activeChanged();
    static void onSignal(GDBusConnection* bus, const char* sender, const char* path,
                         const char* interface, const char* signal, GVariant* parameters,
                         void* self);

    Handlers handlers_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::thread thread_;
};

// Switches KWin's layouts with setLayout; switched(index) follows each confirmed switch.
class KwinLayouts final : public CompositorLayouts {
  public:
    using Switch = std::function<std::optional<bool>(unsigned index)>;
    KwinLayouts(Switch call, std::function<void(unsigned)> switched)
        : call_(std::move(call)), switched_(std::move(switched)) {}
    std::string_view name() const override { return "KWin"; }
    bool switchTo(unsigned index) override;

  private:
    Switch call_;
    std::function<void(unsigned)> switched_;
};

} // namespace qz::platform::wayland
