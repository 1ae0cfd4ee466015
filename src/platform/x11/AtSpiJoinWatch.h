#pragma once

// Tells when an application joins the accessibility bus: the registry announces each
// one as a child added to the desktop. Watched on a connection of our own: libatspi
// takes the registry's events for itself, and an AT-SPI listener for them would make
// every application send us each element it adds. Runs on the thread that calls start(),
// whose thread-default main context delivers the calls.

#include <functional>
#include <gio/gio.h>

namespace qz::platform::x11 {

class AtSpiJoinWatch {
  public:
    AtSpiJoinWatch() = default;
    ~AtSpiJoinWatch();
    AtSpiJoinWatch(const AtSpiJoinWatch&) = delete;
    AtSpiJoinWatch& operator=(const AtSpiJoinWatch&) = delete;

    // False when the bus cannot be reached; joins are then not seen.
    bool start(std::function<void()> onJoin);
    void stop();

  private:
    static void onSignal(GDBusConnection* bus, const gchar* sender, const gchar* path,
                         const gchar* interface, const gchar* signal, GVariant* parameters,
                         gpointer self);

    GDBusConnection* bus_ = nullptr;
    guint subscription_ = 0;
    std::function<void()> onJoin_;
};

} // namespace qz::platform::x11
