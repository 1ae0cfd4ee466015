#include "platform/x11/AtSpiJoinWatch.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace qz::platform::x11 {
namespace {

constexpr int callTimeoutMs = 250;

// Where libatspi finds the bus too: the environment first, then the session's launcher.
std::string accessibilityBusAddress() {
    if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address != nullptr) {
        return address;
    }
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (session == nullptr) {
        g_clear_error(&error);
        return {};
    }
    GVariant* reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &error);
    g_object_unref(session);
    if (reply == nullptr) {
        g_clear_error(&error);
        return {};
    }
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::string out = address != nullptr ? address : "";
    g_variant_unref(reply);
    return out;
}

} // namespace

AtSpiJoinWatch::~AtSpiJoinWatch() {
    stop();
}

bool AtSpiJoinWatch::start(std::function<void()> onJoin) {
    stop();
    const std::string address = accessibilityBusAddress();
    if (address.empty()) {
        return false;
    }
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus_ == nullptr) {
        g_clear_error(&error);
        return false;
    }
    onJoin_ = std::move(onJoin);
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, "org.a11y.atspi.Registry", "org.a11y.atspi.Event.Object", "ChildrenChanged",
        "/org/a11y/atspi/accessible/root", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &AtSpiJoinWatch::onSignal, this, nullptr);
    return true;
}

void AtSpiJoinWatch::stop() {
    if (bus_ == nullptr) {
        return;
    }
    g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    subscription_ = 0;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    bus_ = nullptr;
    onJoin_ = nullptr;
}

void AtSpiJoinWatch::onSignal(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                              const gchar* /*path*/, const gchar* /*interface*/,
                              const gchar* /*signal*/, GVariant* parameters, gpointer self) {
    // (kind, index, count, child, properties): "add" when an application joined.
    if (parameters == nullptr || g_variant_n_children(parameters) < 1) {
        return;
    }
    GVariant* kind = g_variant_get_child_value(parameters, 0);
    const bool added = g_variant_is_of_type(kind, G_VARIANT_TYPE_STRING) &&
                       std::string_view(g_variant_get_string(kind, nullptr)).starts_with("add");
    g_variant_unref(kind);
    auto* watch = static_cast<AtSpiJoinWatch*>(self);
    if (added && watch->onJoin_) {
        watch->onJoin_();
    }
}

} // namespace qz::platform::x11
