/*
 * Sends desktop notices over the D-Bus session bus, asks the notification daemon what it supports,
 * and runs a callback when one of the sent notices is clicked. Each sent notice leaves the id the
 * daemon gave it in a mutex-guarded list; the signal handler looks ids up there before it runs the
 * stored callback. Clicks arrive only once the callback has been registered, since that call also
 * subscribes to the signal. Sending and asking block the calling thread until the daemon answers
 * or the timeout passes.
 */
#include "platform/sys/notifications.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <deque>
#include <mutex>

namespace harbex_desktop::platform {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr std::size_t kRememberedNotices = 64;

struct Clicks {
    std::mutex mutex;
    std::deque<guint32> ours;  // the newest notices handed over, the only ones a click opens
    std::function<void()> clicked;
};

// Allocated once and never freed, so a signal or a send during process exit still finds a live
// mutex and list.
Clicks& clicks() {
    static auto* c = new Clicks;
    return *c;
}

GDBusConnection* session_bus(GError** error) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error);
    // The process's one session connection: a bus that goes away must not end the shell.
    if (bus)
        g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, gpointer) {
    // g_variant_get needs a matching type, so a signal of another shape is dropped first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
        return;
    guint32 id = 0;
    const gchar* action = nullptr;
    // `&s` borrows the string from `parameters`; it must not be freed or kept past this call.
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (std::string_view(action) != "default")
        return;
    std::function<void()> run;
    {
        auto& c = clicks();
        std::lock_guard lock(c.mutex);
        // The signal also reports clicks on other applications' notices; their ids are not in the
        // list.
        if (std::find(c.ours.begin(), c.ours.end(), id) == c.ours.end())
            return;
        // Copied so that it runs after the lock is released: a callback that sends a notice or
        // registers another callback takes the same mutex and would deadlock.
        run = c.clicked;
    }
    if (run)
        run();
}

}  // namespace

void on_notice_clicked(std::function<void()> clicked) {
    {
        std::lock_guard lock(clicks().mutex);
        clicks().clicked = std::move(clicked);
    }
    GDBusConnection* bus = session_bus(nullptr);
    if (!bus)
        return;
    // Delivered on the main loop, where this is called. The reference is kept for the process:
    // the shared connection, and the subscription with it, lives only while someone holds it.
    g_dbus_connection_signal_subscribe(bus, nullptr, kName, "ActionInvoked", kPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_action, nullptr, nullptr);
}

Status notify_over_bus(const BusNotice& notice, int timeout_ms) {
    GError* error = nullptr;
    GDBusConnection* bus = session_bus(&error);
    if (!bus) {
        std::string why = error ? error->message : "no session bus";
        g_clear_error(&error);
        return fail(why);
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions go in pairs, key then label; `on_action` compares against this key.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "打开");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The 0 asks for a new notice rather than replacing one, and -1 leaves the expiry to the
    // daemon. The call consumes both builders.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kName, kPath, kName, "Notify",
        g_variant_new("(susssasa{sv}i)", notice.app_name.c_str(), 0u, notice.icon.c_str(),
                      notice.title.c_str(), notice.body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        // The bus's own errors say why no daemon took it; any other is the daemon's refusal.
        gchar* remote = error ? g_dbus_error_get_remote_error(error) : nullptr;
        // `org.freedesktop.DBus.Error.ServiceUnknown` has the prefix, so its own message is
        // returned; an error name outside it yields the fixed text.
        const bool refused = remote && !g_str_has_prefix(remote, "org.freedesktop.DBus.Error.");
        if (error)
            g_dbus_error_strip_remote_error(error);
        std::string why =
            refused ? "系统通知没有发出" : (error ? error->message : "系统通知没有发出");
        g_free(remote);
        g_clear_error(&error);
        return fail(why);
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    auto& c = clicks();
    std::lock_guard lock(c.mutex);
    c.ours.push_back(id);
    // The 65th id pushes out the oldest, whose click is then ignored.
    if (c.ours.size() > kRememberedNotices)
        c.ours.pop_front();
    return {};
}

// Nullopt means no bus or no valid answer; an empty list means the daemon answered and named
// nothing.
std::optional<std::vector<std::string>> notification_capabilities(int timeout_ms) {
    GError* error = nullptr;
    GDBusConnection* bus = session_bus(&error);
    if (!bus) {
        g_clear_error(&error);
        return std::nullopt;
    }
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
    // `&s` lends each name from `reply`, so it is copied into `out` before the reply is released.
    while (g_variant_iter_next(names, "&s", &name))
        out.emplace_back(name);
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return out;
}

}  // namespace harbex_desktop::platform
