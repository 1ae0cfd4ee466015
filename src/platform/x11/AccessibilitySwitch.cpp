#include "platform/x11/AccessibilitySwitch.h"

#include "log/Log.h"

#include <gio/gio.h>
#include <optional>
#include <string>

namespace qz::platform::x11 {
namespace {

constexpr const char* kService = "org.a11y.Bus";
constexpr const char* kPath = "/org/a11y/bus";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kInterface = "org.a11y.Status";
constexpr const char* kProperty = "IsEnabled";

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using BusPtr = std::unique_ptr<GDBusConnection, Unref>;

struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() {
        if (error != nullptr) {
            g_error_free(error);
        }
    }
    std::string message() const { return error != nullptr ? error->message : ""; }
};

BusPtr sessionBus() {
    ErrorSlot error;
    return BusPtr(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error.error));
}

int timeoutMs() {
    return static_cast<int>(AccessibilitySwitch::callTimeout.count());
}

std::optional<bool> readEnabled(GDBusConnection* bus) {
    ErrorSlot error;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kService, kPath, kProperties, "Get", g_variant_new("(ss)", kInterface, kProperty),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs(), nullptr, &error.error);
    if (reply == nullptr) {
        return std::nullopt;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::optional<bool> enabled;
    if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
        enabled = g_variant_get_boolean(value) != FALSE;
    }
    if (value != nullptr) {
        g_variant_unref(value);
    }
    g_variant_unref(reply);
    return enabled;
}

bool writeEnabled(GDBusConnection* bus, bool enabled, std::string& failure) {
    ErrorSlot error;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kService, kPath, kProperties, "Set",
        g_variant_new("(ssv)", kInterface, kProperty, g_variant_new_boolean(enabled)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, timeoutMs(), nullptr, &error.error);
    if (reply == nullptr) {
        failure = error.message();
        return false;
    }
    g_variant_unref(reply);
    return true;
}

} // namespace

struct AccessibilitySwitch::Bus {
    BusPtr connection;
};

AccessibilitySwitch::AccessibilitySwitch() = default;

AccessibilitySwitch::~AccessibilitySwitch() {
    restore();
}

bool AccessibilitySwitch::enable() {
    if (!bus_) {
        BusPtr connection = sessionBus();
        if (!connection) {
            qzLog("atspi: сеансовая шина D-Bus недоступна, специальные возможности не включены");
            return false;
        }
        bus_ = std::make_unique<Bus>(Bus{std::move(connection)});
    }
    const auto enabled = readEnabled(bus_->connection.get());
    if (enabled == true) {
        return true;
    }
    std::string failure;
    if (!writeEnabled(bus_->connection.get(), true, failure)) {
        qzLog("atspi: не удалось включить org.a11y.Status IsEnabled: " + failure);
        return false;
    }
    changed_ = true;
    qzLog("atspi: специальные возможности включены для приложений (org.a11y.Status IsEnabled)");
    return true;
}

void AccessibilitySwitch::restore() {
    if (!changed_ || !bus_) {
        return;
    }
    changed_ = false;
    std::string failure;
    if (writeEnabled(bus_->connection.get(), false, failure)) {
        qzLog("atspi: org.a11y.Status IsEnabled возвращён в false");
    } else {
        qzLog("atspi: не удалось вернуть org.a11y.Status IsEnabled: " + failure);
    }
}

bool desktopAccessibilityEnabled() {
    const BusPtr bus = sessionBus();
    return bus && readEnabled(bus.get()) == true;
}

} // namespace qz::platform::x11
