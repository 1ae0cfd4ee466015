#include "wayland/kwin/FakeKwinBus.h"

#include <functional>
#include <future>
#include <stdexcept>

namespace qz::test {
namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.kde.KeyboardLayouts">
    <method name="setLayout"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
    <signal name="layoutChanged"><arg type="u"/></signal>
  </interface>
  <interface name="org.kde.kwin.VirtualKeyboard">
    <method name="forceActivate"/>
    <property name="active" type="b" access="read"/>
    <signal name="activeChanged"/>
  </interface>
</node>)";

void own(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    if (reply == nullptr) {
        throw std::runtime_error("cannot own a name on the test bus");
    }
    g_variant_unref(reply);
}

void invokeOn(GMainContext* context, std::function<void()> work) {
    auto* heap = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace

FakeKwinBus::FakeKwinBus() {
    testBus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(testBus_);
    address_ = g_test_dbus_get_bus_address(testBus_);
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<void> ready;
    thread_ = std::thread([this, &ready] {
        g_main_context_push_thread_default(context_);
        bus_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable = {call, property, nullptr, {}};
        g_dbus_connection_register_object(bus_, "/Layouts", node->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        g_dbus_connection_register_object(bus_, "/VirtualKeyboard", node->interfaces[1], &vtable,
                                          this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        own(bus_, "org.kde.keyboard");
        own(bus_, "org.kde.KWin");
        ready.set_value();
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    ready.get_future().get();
}

FakeKwinBus::~FakeKwinBus() {
    invokeOn(context_, [this] { g_main_loop_quit(loop_); });
    thread_.join();
    g_object_unref(bus_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    g_test_dbus_down(testBus_);
    g_object_unref(testBus_);
}

void FakeKwinBus::call(GDBusConnection* bus, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer data) {
    auto& self = *static_cast<FakeKwinBus*>(data);
    const std::string name(method);
    if (name == "setLayout") {
        guint32 index = 0;
        g_variant_get(parameters, "(u)", &index);
        self.lastLayout = static_cast<int>(index);
        const bool accept = self.acceptSwitch.load();
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", accept));
        if (accept) {
            g_dbus_connection_emit_signal(bus, nullptr, "/Layouts", "org.kde.KeyboardLayouts",
                                          "layoutChanged", g_variant_new("(u)", index), nullptr);
        }
    } else if (name == "forceActivate") {
        ++self.forceActivations;
        self.active_ = true;
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

GVariant* FakeKwinBus::property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GError**, gpointer data) {
    return g_variant_new_boolean(static_cast<FakeKwinBus*>(data)->active_.load());
}

void FakeKwinBus::deactivate() {
    invokeOn(context_, [this] {
        active_ = false;
        g_dbus_connection_emit_signal(bus_, nullptr, "/VirtualKeyboard",
                                      "org.kde.kwin.VirtualKeyboard", "activeChanged", nullptr,
                                      nullptr);
    });
}

void FakeKwinBus::emitLayoutChanged(unsigned index) {
    invokeOn(context_, [this, index] {
        g_dbus_connection_emit_signal(bus_, nullptr, "/Layouts", "org.kde.KeyboardLayouts",
                                      "layoutChanged", g_variant_new("(u)", index), nullptr);
    });
}

} // namespace qz::test
