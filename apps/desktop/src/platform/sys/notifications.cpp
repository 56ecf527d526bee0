#include "platform/sys/notifications.hpp"

#include <gio/gio.h>

namespace harbex_desktop::platform {

std::optional<std::vector<std::string>> notification_capabilities(int timeout_ms) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // The process's one session connection: a bus that goes away must not end the shell.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::vector<std::string> out;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const gchar* name = nullptr;
    while (g_variant_iter_next(names, "&s", &name))
        out.emplace_back(name);
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return out;
}

}  // namespace harbex_desktop::platform
