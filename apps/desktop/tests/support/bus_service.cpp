/*
 * Runs a small D-Bus service on a thread of its own for as long as the object lives. The
 * constructor starts the thread and waits while run() connects, exports the object and asks for
 * the bus name. From then on the thread's main loop passes incoming calls to the handler, so the
 * handler runs on that thread and must guard whatever it shares with the test. The destructor
 * stops the loop and joins the thread.
 */
#include "support/bus_service.hpp"

#include <chrono>

namespace harbex_test {

BusService::BusService(std::string name, std::string path, std::string introspection,
                       Handler handler)
    : name_(std::move(name)),
      path_(std::move(path)),
      introspection_(std::move(introspection)),
      handler_(std::move(handler)) {
    // Started in the body, once the strings and the handler that run() reads are in place.
    thread_ = std::thread([this] { run(); });
    while (!ready_)
        std::this_thread::yield();
}

BusService::~BusService() {
    // loop_ is set before ready_, and the constructor waited for ready_, so it is not null here.
    g_main_loop_quit(loop_);
    thread_.join();
}

void BusService::run() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers calls on the context that is thread-default at registration, so this must
    // come first. Otherwise they would go to the global default context, which the test serves or
    // blocks itself.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* c =
        address
            ? g_dbus_connection_new_for_address_sync(
                  address,
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, nullptr)
            : nullptr;
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_.c_str(), nullptr);
    static const GDBusInterfaceVTable table = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
            auto* service = static_cast<BusService*>(self);
            g_dbus_method_invocation_return_value(invocation,
                                                  service->handler_(method, parameters));
        },
        nullptr,
        nullptr,
        {}};
    guint object = 0;
    if (c && node) {
        // Exported before the name is requested, so a client that sees the name appear already
        // finds the object behind it.
        object = g_dbus_connection_register_object(c, path_.c_str(), node->interfaces[0], &table,
                                                   this, nullptr, nullptr);
        // The bus may not have seen an earlier owner leave yet: asks until the name is ours.
        for (int attempt = 0; attempt < 500 && !owned_; ++attempt) {
            GVariant* r = g_dbus_connection_call_sync(
                c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", name_.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            // Stays 0 when the call fails, which counts as not owned and leads to another try
            // after 10 ms.
            guint32 answer = 0;
            if (r) {
                g_variant_get(r, "(u)", &answer);
                g_variant_unref(r);
            }
            owned_ = answer == 1;
            if (!owned_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Set even if there is no bus or the name was not obtained, or the constructor would wait for
    // ever; owned() tells the outcome.
    ready_ = true;
    g_main_loop_run(loop_);
    if (object)
        g_dbus_connection_unregister_object(c, object);
    if (node)
        g_dbus_node_info_unref(node);
    if (c) {
        // Closing does not flush: the reply to a call answered just before the stop could be
        // dropped, and its caller would see the service leave without answering.
        g_dbus_connection_flush_sync(c, nullptr, nullptr);
        g_dbus_connection_close_sync(c, nullptr, nullptr);
        g_object_unref(c);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

}  // namespace harbex_test
