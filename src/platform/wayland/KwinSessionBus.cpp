#include "platform/wayland/KwinSessionBus.h"

#include "log/Log.h"

#include <future>
#include <gio/gio.h>

namespace qz::platform::wayland {
namespace {

constexpr const char* kLayoutsService = "org.kde.keyboard";
constexpr const char* kLayoutsPath = "/Layouts";
constexpr const char* kLayoutsInterface = "org.kde.KeyboardLayouts";
constexpr const char* kKwinService = "org.kde.KWin";
constexpr const char* kKeyboardPath = "/VirtualKeyboard";
constexpr const char* kKeyboardInterface = "org.kde.kwin.VirtualKeyboard";
constexpr int kAsyncTimeoutMs = 1000;

} // namespace

KwinSessionBus::~KwinSessionBus() {
    stop();
}

bool KwinSessionBus::start(const std::string& address, Handlers handlers) {
    if (thread_.joinable()) {
        return true;
    }
    handlers_ = std::move(handlers);
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<bool> ready;
    auto connected = ready.get_future();
    thread_ = std::thread([this, address, &ready] { run(address, &ready); });
    if (!connected.get()) {
        stop();
        return false;
    }
    return true;
}

void KwinSessionBus::run(const std::string& address, std::promise<bool>* ready) {
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    // A connection of our own: its signals come to this thread's context.
    gchar* busAddress = address.empty()
                            ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                            : g_strdup(address.c_str());
    if (busAddress != nullptr) {
        bus_ = g_dbus_connection_new_for_address_sync(
            busAddress,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(busAddress);
    }
    if (bus_ == nullptr) {
        qzLog(std::string("kwin: шина сеанса недоступна: ") +
              (error != nullptr ? error->message : "?"));
        g_clear_error(&error);
        g_main_context_pop_thread_default(context_);
        ready->set_value(false);
        return;
    }
    g_dbus_connection_signal_subscribe(bus_, nullptr, kLayoutsInterface, "layoutChanged",
                                       kLayoutsPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal,
                                       this, nullptr);
    if (handlers_.keepInputMethodActive) {
        g_dbus_connection_signal_subscribe(bus_, nullptr, kKeyboardInterface, nullptr,
                                           kKeyboardPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                           onSignal, this, nullptr);
        forceActivate();
    }
    ready->set_value(true);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
}

void KwinSessionBus::stop() {
    if (thread_.joinable()) {
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
    }
    if (bus_ != nullptr) {
        g_object_unref(bus_);
        bus_ = nullptr;
    }
    if (loop_ != nullptr) {
        g_main_loop_unref(loop_);
        loop_ = nullptr;
    }
    if (context_ != nullptr) {
        g_main_context_unref(context_);
        context_ = nullptr;
    }
}

void KwinSessionBus::onSignal(GDBusConnection*, const char*, const char*, const char* interface,
                              const char* signal, GVariant* parameters, void* self) {
    auto& bus = *static_cast<KwinSessionBus*>(self);
    const std::string_view which(signal);
    if (which == "layoutChanged" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) {
        guint32 index = 0;
        g_variant_get(parameters, "(u)", &index);
        if (bus.handlers_.layoutChanged) {
            bus.handlers_.layoutChanged(index);
        }
    } else if (std::string_view(interface) == kKeyboardInterface && which == "activeChanged") {
        bus.activeChanged();
    }
}

void KwinSessionBus::forceActivate() {
    g_dbus_connection_call(bus_, kKwinService, kKeyboardPath, kKeyboardInterface, "forceActivate",
                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kAsyncTimeoutMs,
                           nullptr, nullptr, nullptr);
}

void KwinSessionBus::activeChanged() {
    // KWin's signal says nothing of the new state: ask.
    g_dbus_connection_call(
        bus_, kKwinService, kKeyboardPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kKeyboardInterface, "active"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kAsyncTimeoutMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer self) {
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            if (reply == nullptr) {
                return;
            }
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            const bool active =
                g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
            g_variant_unref(value);
            g_variant_unref(reply);
            if (!active) {
                static_cast<KwinSessionBus*>(self)->forceActivate();
            }
        },
        this);
}

std::optional<bool> KwinSessionBus::setLayout(unsigned index, std::chrono::milliseconds timeout) {
    if (bus_ == nullptr) {
        return std::nullopt;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kLayoutsService, kLayoutsPath, kLayoutsInterface, "setLayout",
        g_variant_new("(u)", index), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        static_cast<int>(timeout.count()), nullptr, &error);
    if (reply == nullptr) {
        g_clear_error(&error);
        return std::nullopt;
    }
    gboolean done = FALSE;
    g_variant_get(reply, "(b)", &done);
    g_variant_unref(reply);
    return done != FALSE;
}

bool KwinLayouts::switchTo(unsigned index) {
    const auto done = call_(index);
    if (!done || !*done) {
        return false;
    }
    if (switched_) {
        switched_(index);
    }
    return true;
}

} // namespace qz::platform::wayland
