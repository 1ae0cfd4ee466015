#pragma once

// A private session bus (dbus-daemon) with a stand-in for KWin's keyboard services:
// org.kde.keyboard /Layouts (setLayout, layoutChanged) and org.kde.KWin /VirtualKeyboard
// (forceActivate, the active property, activeChanged). Served on a thread of its own.

#include <atomic>
#include <gio/gio.h>
#include <string>
#include <thread>

namespace qz::test {

class FakeKwinBus {
  public:
    FakeKwinBus();
    ~FakeKwinBus();

    const std::string& address() const { return address_; }
    // setLayout's answer; a refused switch emits nothing.
    std::atomic<bool> acceptSwitch{true};
    std::atomic<int> lastLayout{-1};
    std::atomic<int> forceActivations{0};
    // KWin turns the input method off (focus went to a window without text input).
    void deactivate();
    // The layout was switched by a shortcut.
    void emitLayoutChanged(unsigned index);

  private:
    void serve();
    static void call(GDBusConnection* bus, const gchar* sender, const gchar* path,
                     const gchar* interface, const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* property(GDBusConnection* bus, const gchar* sender, const gchar* path,
                              const gchar* interface, const gchar* name, GError** error,
                              gpointer self);

    GTestDBus* testBus_ = nullptr;
    std::string address_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::atomic<bool> active_{false};
    std::thread thread_;
};

} // namespace qz::test
