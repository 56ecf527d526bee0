// The tray icon on the session bus, against a StatusNotifierWatcher run by the test. Needs a
// session bus (scripts/test-native runs the suites inside dbus-run-session).

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "platform/sys/status_notifier.hpp"
#include "support/bus_service.hpp"

using harbex_desktop::platform::StatusNotifier;
using harbex_desktop::platform::TrayItem;
using harbex_desktop::platform::TrayOptions;

namespace {

GDBusConnection* new_session_connection() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address)
        return nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return c;
}

// Runs `work` on another thread while this thread serves the default main context, where the
// tray's handlers run; answers what `work` returned.
template <class Fn>
auto while_serving(Fn work) {
    auto task = std::async(std::launch::async, work);
    while (task.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        g_main_context_iteration(nullptr, FALSE), std::this_thread::yield();
    return task.get();
}

// A minimal StatusNotifierWatcher that records the last item registered with it.
class FakeWatcher {
  public:
    std::string registered() {
        std::lock_guard l(m_);
        return registered_;
    }

  private:
    std::mutex m_;
    std::string registered_;
    harbex_test::BusService service_{
        "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
        "</interface></node>",
        [this](const std::string&, GVariant* params) -> GVariant* {
            const gchar* name;
            g_variant_get(params, "(&s)", &name);
            std::lock_guard l(m_);
            registered_ = name;
            return nullptr;
        }};
};

GVariant* call(GDBusConnection* c, const std::string& name, const char* path, const char* iface,
               const char* method, GVariant* args) {
    return g_dbus_connection_call_sync(c, name.c_str(), path, iface, method, args, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

}  // namespace

// Serves the default main context, where the tray's handlers run, until `done` holds.
template <class Fn>
bool serve_until(Fn done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(StatusNotifier, WaitsForATrayHostAndRegistersWithEveryOneThatAppears) {
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus";
    std::vector<std::string> hidden;
    int gone = 0;
    TrayOptions options;
    options.on_hidden = [&](const std::string& why) { hidden.push_back(why); };
    options.on_host_gone = [&] { ++gone; };
    auto tray = StatusNotifier::create(options);
    ASSERT_TRUE(tray.ok()) << tray.error();
    ASSERT_TRUE(serve_until([&] { return !hidden.empty(); }));
    EXPECT_NE(hidden[0].find("StatusNotifierWatcher"), std::string::npos) << hidden[0];

    const std::string name = (*tray)->bus_name();
    EXPECT_FALSE((*tray)->on_show());
    for (int host = 0; host < 2; ++host) {  // the panel starts late, then restarts
        {
            FakeWatcher watcher;
            EXPECT_TRUE(serve_until([&] { return watcher.registered() == name; })) << host;
            // On show once the host has taken the item (its reply comes after the record).
            EXPECT_TRUE(serve_until([&] { return (*tray)->on_show(); })) << host;
        }
        // A window hidden now could not be brought back: the tray is off show with its host,
        // and says so, so that the window can come back by itself.
        EXPECT_TRUE(serve_until([&] { return !(*tray)->on_show(); })) << host;
        EXPECT_TRUE(serve_until([&] { return gone == host + 1; })) << host;
    }
    EXPECT_EQ(gone, 2);  // not at the start, when no host had the item
    // A host that comes back is followed without a word.
    EXPECT_EQ(hidden.size(), 1u) << hidden.back();
}

TEST(StatusNotifier, ExportsMenuTooltipAndClicks) {
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus";
    FakeWatcher watcher;
    std::vector<std::string> chosen;
    int activations = 0;
    TrayOptions options;
    options.tooltip = "汀岚云盘 · 汀岚云盘";
    options.menu = {{"open", "打开", true}, {"quit", "退出", true}};
    options.on_menu = [&](const std::string& id) { chosen.push_back(id); };
    options.on_activate = [&] { ++activations; };
    auto created = StatusNotifier::create(options);
    ASSERT_TRUE(created.ok()) << created.error();
    auto tray = *created;
    EXPECT_TRUE(serve_until([&] { return watcher.registered() == tray->bus_name(); }));

    GDBusConnection* client = new_session_connection();
    const std::string name = tray->bus_name();
    auto labels = while_serving([&] {
        GVariant* layout = call(client, name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                g_variant_new("(iias)", 0, -1, nullptr));
        std::vector<std::string> out;
        if (!layout)
            return out;
        GVariant* root = g_variant_get_child_value(layout, 1);
        GVariant* children = g_variant_get_child_value(root, 2);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* child = g_variant_get_variant(boxed);
            GVariant* props = g_variant_get_child_value(child, 1);
            const gchar* label = nullptr;
            g_variant_lookup(props, "label", "&s", &label);
            out.push_back(label ? label : "");
            g_variant_unref(props);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(root);
        g_variant_unref(layout);
        return out;
    });
    EXPECT_EQ(labels, (std::vector<std::string>{"打开", "退出"}));

    auto tooltip = while_serving([&] {
        GVariant* v = call(client, name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                           "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"));
        std::string text;
        if (!v)
            return text;
        GVariant* inner;
        g_variant_get(v, "(v)", &inner);
        const gchar* title;
        g_variant_get(inner, "(&sa(iiay)&ss)", nullptr, nullptr, &title, nullptr);
        text = title;
        g_variant_unref(inner);
        g_variant_unref(v);
        return text;
    });
    EXPECT_EQ(tooltip, "汀岚云盘 · 汀岚云盘");

    while_serving([&] {
        for (auto* args : {g_variant_new("(isvu)", 2, "clicked", g_variant_new_int32(0), 0u),
                           g_variant_new("(isvu)", 1, "hovered", g_variant_new_int32(0), 0u),
                           g_variant_new("(isvu)", 9, "clicked", g_variant_new_int32(0), 0u)}) {
            if (GVariant* r =
                    call(client, name, "/MenuBar", "com.canonical.dbusmenu", "Event", args))
                g_variant_unref(r);
        }
        for (const char* method : {"Activate", "SecondaryActivate"}) {
            if (GVariant* r =
                    call(client, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
                         g_variant_new("(ii)", 0, 0)))
                g_variant_unref(r);
        }
        return 0;
    });
    // A click is handled once its reply is on the wire, a turn of the main loop later.
    EXPECT_TRUE(serve_until([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<std::string>{"quit"});
    EXPECT_EQ(activations, 1);
    g_object_unref(client);
}
