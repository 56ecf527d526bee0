/*
 * Exports a tray icon and its menu as two D-Bus objects on one connection and keeps them announced
 * to the session's tray watcher. `create` sets up the objects, the bus name and the watch, in that
 * order. From then on the host reads properties and calls methods through the handlers, while the
 * setters change the options on the main loop and emit a signal that makes the host read again.
 * All of them share one `State`, whose mutex is released before a user callback runs, because the
 * callback may call a setter.
 */
#include "platform/sys/status_notifier.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace harbex_desktop::platform {
namespace {

// The watcher is told only the bus name, so hosts look for the item at this conventional path.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// GDBus checks incoming calls against this description and turns away unknown methods and wrong
// argument types before a handler runs. That is why the handlers unpack their parameters without
// checks; a signature changed here needs the matching format string changed there.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
  </interface>
</node>)XML";

}  // namespace

// Everything the D-Bus handlers read. Guarded by `mutex` because setters run on other threads
// while handlers run on the main loop; signals are emitted from the main loop only.
struct StatusNotifier::State : std::enable_shared_from_this<StatusNotifier::State> {
    // Covers `options` and `revision`. The connection, the registrations and the bus name are
    // filled in by `create` and stay as they are, so they are read without it.
    std::mutex mutex;
    TrayOptions options;
    // Goes up with each `set_menu` and is sent both in LayoutUpdated and in the GetLayout answer,
    // so a host can tell whether the layout it holds is outdated.
    std::uint32_t revision = 1;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    std::vector<guint> registrations;
    std::string bus_name;
    guint owner_id = 0;
    guint watcher_watch = 0;
    bool host_seen = false;            // a watcher has appeared since the item was exported
    std::atomic<bool> on_show{false};  // a watcher took the item and is still there

    // Also cleans up after a `create` that failed halfway: whatever was not reached yet is still
    // zero or empty and is skipped. The watch and the objects hold a plain pointer to this state,
    // so they must go with it, and the connection is released last because unregistering needs it.
    ~State() {
        if (watcher_watch)
            g_bus_unwatch_name(watcher_watch);
        for (guint id : registrations)
            g_dbus_connection_unregister_object(connection, id);
        if (owner_id)
            g_bus_unown_name(owner_id);
        if (node)
            g_dbus_node_info_unref(node);
        if (connection)
            g_object_unref(connection);
    }

    // Menu item ids on the bus are 1-based positions; 0 is the root.
    GVariant* item_properties(std::size_t index) {
        // The caller holds the mutex and has checked `index`, which counts from 0. The result is a
        // floating reference: the container it is put into takes it over, and a caller that uses
        // it alone has to sink and release it.
        const auto& item = options.menu[index];
        GVariantBuilder props;
        g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(item.label.c_str()));
        g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(item.enabled));
        g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
        return g_variant_builder_end(&props);
    }

    // Builds the complete GetLayout answer: the revision, then the root with one child per item,
    // each with an empty child list of its own. A menu of three items gets the ids 1, 2 and 3. The
    // caller holds the mutex, so the revision and the items belong together.
    GVariant* layout() {
        GVariantBuilder children;
        g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
        for (std::size_t i = 0; i < options.menu.size(); ++i) {
            GVariant* child =
                g_variant_new("(i@a{sv}@av)", static_cast<gint32>(i + 1), item_properties(i),
                              g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
            g_variant_builder_add(&children, "v", child);
        }
        GVariantBuilder root;
        g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
        // The dbusmenu mark of an entry that has children.
        g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
        return g_variant_new("(u(i@a{sv}@av))", revision, 0, g_variant_builder_end(&root),
                             g_variant_builder_end(&children));
    }

    // Gives a list with one picture, or an empty list when the size is not positive or the buffer
    // does not match it. At four bytes a pixel, a 22 by 22 icon must have exactly 1936 bytes. The
    // width is widened before the multiplication so that the product is not computed in int. The
    // caller holds the mutex.
    GVariant* pixmaps() {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
        const auto& icon = options.icon;
        if (icon.width > 0 && icon.height > 0 &&
            icon.argb.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
            GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.argb.data(),
                                                        icon.argb.size(), 1);
            g_variant_builder_add(&list, "(ii@ay)", icon.width, icon.height, bytes);
        }
        return g_variant_builder_end(&list);
    }

    // The null destination broadcasts the signal to whoever subscribed. A floating `args` is taken
    // over by the call, and null stands for a signal without arguments.
    void emit(const char* path, const char* interface, const char* signal, GVariant* args) {
        g_dbus_connection_emit_signal(connection, nullptr, path, interface, signal, args, nullptr);
    }
};

namespace {

using State = StatusNotifier::State;

// Runs `fn` on the main loop with the state kept alive until then.
void on_main(const std::shared_ptr<State>& state, std::function<void(State&)> fn) {
    struct Job {
        std::shared_ptr<State> state;
        std::function<void(State&)> fn;
    };
    // On a thread that already owns the main context `fn` runs at once, before this call returns;
    // from other threads it is queued. A caller must therefore not hold the mutex, which the
    // setters' functions lock themselves. The last argument deletes the job after its single run.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            job->fn(*job->state);
            return G_SOURCE_REMOVE;
        },
        new Job{state, std::move(fn)}, [](gpointer data) { delete static_cast<Job*>(data); });
}

// A menu event: a click on an item runs the menu handler with the item's identifier.
void menu_event(State& state, gint32 id, const std::string& event) {
    // Hosts also report events such as "hovered" and "opened", which have no effect here.
    if (event != "clicked")
        return;
    std::string item_id;
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(state.mutex);
        // Ids are mere positions and the menu may have been replaced since the host drew it, so
        // the check is made against the current one. With three items, 0 (the root) and 4 are
        // dropped, and 2 reads entry 1.
        if (id < 1 || static_cast<std::size_t>(id) > state.options.menu.size())
            return;
        item_id = state.options.menu[id - 1].id;
        handler = state.options.on_menu;
    }
    // Called on copies with the mutex released: a handler that calls `set_item` or `set_menu` on
    // the main thread runs the change at once, and that would lock the same mutex again.
    if (handler)
        handler(item_id);
}

// Runs the events once the reply to the host is on the wire: "退出" ends the process at once,
// and the host would otherwise be left without an answer.
void menu_events_after_reply(GDBusConnection* connection, State& state,
                             std::vector<std::pair<gint32, std::string>> events) {
    struct Pending {
        std::shared_ptr<State> state;
        std::vector<std::pair<gint32, std::string>> events;
    };
    // The flush completes when everything queued on the connection, the reply included, has been
    // written. Its outcome is ignored, so the events run even after a failed flush. `Pending`
    // holds a share of the state, which therefore lives on if the notifier is dropped in the
    // meantime.
    g_dbus_connection_flush(
        connection, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            g_dbus_connection_flush_finish(G_DBUS_CONNECTION(source), result, nullptr);
            for (const auto& [id, event] : pending->events)
                menu_event(*pending->state, id, event);
        },
        new Pending{state.shared_from_this(), std::move(events)});
}

// Serves all four methods of the item. Each gets an empty reply, but only Activate does anything;
// SecondaryActivate, ContextMenu and Scroll are accepted without effect.
void item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<State*>(data);
    std::function<void()> activate;
    {
        std::lock_guard lock(state->mutex);
        activate = state->options.on_activate;
    }
    // The reply is handed over before the handler runs, so a slow handler does not fail the host's
    // call for want of an answer from this function. It uses up `invocation`.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (std::string_view(method) == "Activate" && activate)
        activate();
}

// The lock is held for the whole lookup, as the strings and pixels are copied out of the options
// into the variant before it is released.
GVariant* item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* name, GError**, gpointer data) {
    auto* state = static_cast<State*>(data);
    std::lock_guard lock(state->mutex);
    std::string_view n = name;
    const auto& o = state->options;
    if (n == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (n == "Id")
        return g_variant_new_string(o.id.c_str());
    if (n == "Title")
        return g_variant_new_string(o.title.c_str());
    if (n == "Status")
        return g_variant_new_string("Active");
    // A given pixmap leaves the name empty, so that no themed icon competes with it; with width 0
    // the themed icon stands in.
    if (n == "IconName")
        return g_variant_new_string(o.icon.width ? "" : "folder-remote");
    if (n == "IconPixmap")
        return state->pixmaps();
    // The four fields are icon name, pixmaps, title and text: the tooltip goes out as the title,
    // with no text below it.
    if (n == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", state->pixmaps(), o.tooltip.c_str(), "");
    // Tells the host that a primary click should call Activate instead of opening the menu.
    if (n == "ItemIsMenu")
        return g_variant_new_boolean(FALSE);
    if (n == "Menu")
        return g_variant_new_object_path(kMenuPath);
    return nullptr;
}

// Answers the menu's calls. Each branch replies exactly once, since a reply uses up the
// invocation. The queries read the options under the mutex, while the events are only handed on,
// to run after their reply.
void menu_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<State*>(data);
    std::string_view m = method;
    if (m == "GetLayout") {
        std::lock_guard lock(state->mutex);
        g_dbus_method_invocation_return_value(invocation, state->layout());
        return;
    }
    if (m == "GetGroupProperties") {
        GVariantIter* ids = nullptr;
        // g_variant_get allocates the iterator, which is freed below. The null skips the property
        // names, so each item is answered with its full set of properties.
        g_variant_get(params, "(aias)", &ids, nullptr);
        GVariantBuilder out;
        g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
        gint32 id;
        {
            std::lock_guard lock(state->mutex);
            while (g_variant_iter_next(ids, "i", &id)) {
                // Ids outside the menu, the root's 0 among them, are left out of the answer
                // instead of failing the whole call.
                if (id >= 1 && static_cast<std::size_t>(id) <= state->options.menu.size())
                    g_variant_builder_add(&out, "(i@a{sv})", id, state->item_properties(id - 1));
            }
        }
        g_variant_iter_free(ids);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
        return;
    }
    if (m == "GetProperty") {
        gint32 id;
        const gchar* name;
        g_variant_get(params, "(i&s)", &id, &name);
        std::lock_guard lock(state->mutex);
        if (id < 1 || static_cast<std::size_t>(id) > state->options.menu.size()) {
            g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                                       "unknown item");
            return;
        }
        GVariant* props = state->item_properties(id - 1);
        GVariant* value = g_variant_lookup_value(props, name, nullptr);
        // Sinks and drops the floating dictionary, which nothing else would free. `value` has a
        // reference of its own and stays valid.
        g_variant_unref(g_variant_ref_sink(props));
        if (!value) {
            g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                                       "unknown property");
            return;
        }
        // `value` is not floating, so the tuple adds its own reference and the one from the lookup
        // must still be released.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        g_variant_unref(value);
        return;
    }
    if (m == "Event") {
        gint32 id;
        const gchar* event;
        g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
        // `event` points into `params`, which may be freed together with the invocation, so the
        // name is copied before the reply. The connection is fetched before it for the same
        // reason.
        std::vector<std::pair<gint32, std::string>> events{{id, event}};
        GDBusConnection* connection = g_dbus_method_invocation_get_connection(invocation);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        menu_events_after_reply(connection, *state, std::move(events));
        return;
    }
    if (m == "EventGroup") {
        GVariantIter* events = nullptr;
        g_variant_get(params, "(a(isvu))", &events);
        std::vector<std::pair<gint32, std::string>> list;
        gint32 id;
        const gchar* event;
        // The whole group is collected first, so that it needs one flush and then runs in the
        // order the host sent it.
        while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr))
            list.emplace_back(id, event);
        g_variant_iter_free(events);
        GDBusConnection* connection = g_dbus_method_invocation_get_connection(invocation);
        g_dbus_method_invocation_return_value(
            invocation,
            g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
        menu_events_after_reply(connection, *state, std::move(list));
        return;
    }
    if (m == "AboutToShow") {
        // The host need not fetch anything before it opens the menu, because changes are pushed to
        // it by signals as they happen.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        return;
    }
    if (m == "AboutToShowGroup") {
        GVariant* none = g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
        GVariant* none2 = g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", none, none2));
        return;
    }
    // Reached only by a method that is declared in the XML and has no branch above.
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.UnknownMethod", method);
}

// The answers are constants, so neither the state nor its mutex is needed.
GVariant* menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* name, GError**, gpointer) {
    std::string_view n = name;
    if (n == "Version")
        return g_variant_new_uint32(3);
    if (n == "TextDirection")
        return g_variant_new_string("ltr");
    if (n == "Status")
        return g_variant_new_string("normal");
    if (n == "IconThemePath")
        return g_variant_new_strv(nullptr, 0);
    return nullptr;
}

// The null entry is the property setter: each property is declared read-only. GDBus passes the
// handlers the plain `State` pointer given at registration, which does not keep the state alive.
const GDBusInterfaceVTable kItemVTable = {item_method, item_property, nullptr, {}};
const GDBusInterfaceVTable kMenuVTable = {menu_method, menu_property, nullptr, {}};

// Takes ownership of the error, so the caller must not use or free it afterwards. Null gives a
// general text.
std::string take_error(GError* error) {
    std::string text = error ? error->message : "未知错误";
    if (error)
        g_error_free(error);
    return text;
}

// Serves both as the bus name that is watched and as the interface that is called.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// Passes on why the icon cannot be seen. Like the other callbacks, this one is copied under the
// mutex and called after its release, so it may use the notifier.
void tell_hidden(State& state, const std::string& why) {
    std::function<void(const std::string&)> hidden;
    {
        std::lock_guard lock(state.mutex);
        hidden = state.options.on_hidden;
    }
    if (hidden)
        hidden(why);
}

// A watcher forgets its items when it goes, and a new one (a restarted panel, or the first one
// of a session whose panel starts after the shell) knows none: every watcher that appears is
// told about the item. Asynchronous, so the main loop keeps serving the watcher's own reads.
void register_with_watcher(GDBusConnection* connection, const gchar*, const gchar*, gpointer data) {
    auto* state = static_cast<State*>(data);
    // Set as soon as a watcher appears, whether or not it accepts the item, so that its later
    // departure is not reported as a missing host.
    state->host_seen = true;
    g_dbus_connection_call(
        connection, kWatcherName, "/StatusNotifierWatcher", kWatcherName,
        "RegisterStatusNotifierItem", g_variant_new("(s)", state->bus_name.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // The reply can take up to 5 seconds, and the notifier may be gone by then. The weak
            // pointer keeps the waiting call from prolonging the state's life; a late reply then
            // finds nothing to update. The pointer itself is freed on each path.
            std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
            GError* error = nullptr;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply) {
                g_variant_unref(reply);
                if (auto state = weak->lock())
                    state->on_show.store(true);
                return;
            }
            std::string why = take_error(error);
            if (auto state = weak->lock()) {
                state->on_show.store(false);
                tell_hidden(*state, "托盘宿主没有收下托盘图标：" + why);
            }
        },
        new std::weak_ptr<State>(state->weak_from_this()));
}

// Runs when the watcher leaves the bus, and also once at the start when there is none.
void watcher_gone(GDBusConnection*, const gchar*, gpointer data) {
    auto* state = static_cast<State*>(data);
    // The exchange limits `on_host_gone` to an item that was really on show, and `on_show()`
    // already answers false while the callback runs.
    if (state->on_show.exchange(false)) {
        std::function<void()> gone;
        {
            std::lock_guard lock(state->mutex);
            gone = state->options.on_host_gone;
        }
        if (gone)
            gone();
    }
    // Only the start needs saying: a host that goes away and comes back is followed silently.
    if (!state->host_seen)
        tell_hidden(*state, "会话总线上没有托盘宿主（StatusNotifierWatcher），出现后就显示");
    // Set here too, so the notice comes at most once: with no watcher at the start it is given
    // now, and a watcher that comes and goes later finds the flag set.
    state->host_seen = true;
}

}  // namespace

// The order matters: a watcher that hears of the item may read it back at once, so both objects
// are registered before the name is requested, and the name before the watch that announces it. A
// failure at any step returns the library's text, and the state's destructor undoes the earlier
// steps.
Result<std::shared_ptr<StatusNotifier>> StatusNotifier::create(TrayOptions options) {
    auto state = std::make_shared<State>();
    state->options = std::move(options);
    GError* error = nullptr;
    // Without an address the process's shared session connection is used. A given address opens a
    // connection of its own, and the message bus flag makes it introduce itself to the bus, which
    // the name request below relies on.
    if (state->options.bus_address.empty()) {
        state->connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    } else {
        state->connection = g_dbus_connection_new_for_address_sync(
            state->options.bus_address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
    }
    if (!state->connection)
        return fail(take_error(error));
    // GDBus ends the process when the shared session connection closes unless this is turned off,
    // so losing the bus would take the whole application along.
    g_dbus_connection_set_exit_on_close(state->connection, FALSE);

    state->node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    if (!state->node)
        return fail(take_error(error));
    GDBusInterfaceInfo* item_info = g_dbus_node_info_lookup_interface(state->node, kItemInterface);
    GDBusInterfaceInfo* menu_info = g_dbus_node_info_lookup_interface(state->node, kMenuInterface);
    guint item_id = g_dbus_connection_register_object(state->connection, kItemPath, item_info,
                                                      &kItemVTable, state.get(), nullptr, &error);
    if (!item_id)
        return fail(take_error(error));
    state->registrations.push_back(item_id);
    guint menu_id = g_dbus_connection_register_object(state->connection, kMenuPath, menu_info,
                                                      &kMenuVTable, state.get(), nullptr, &error);
    if (!menu_id)
        return fail(take_error(error));
    state->registrations.push_back(menu_id);

    // The counter tells several notifiers of one process apart: with pid 4242 the first two names
    // end in "-4242-1" and "-4242-2".
    static std::atomic<int> counter{0};
    state->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
                      std::to_string(++counter);
    // A blocking call of at most 5 seconds, so that the bus has answered before a watcher can be
    // told the name.
    GVariant* owned = g_dbus_connection_call_sync(
        state->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", state->bus_name.c_str(), 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!owned)
        return fail(take_error(error));
    g_variant_unref(owned);

    // GDBus promises to call one of the two functions after this, whichever fits the present
    // state, so a watcher that is already running is told about the item as well.
    state->watcher_watch = g_bus_watch_name_on_connection(
        state->connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, register_with_watcher,
        watcher_gone, state.get(), nullptr);
    return std::shared_ptr<StatusNotifier>(new StatusNotifier(std::move(state)));
}

// Gives up the notifier's share of the state. The item leaves the bus when the last share goes,
// which a queued setter or pending menu events can delay.
StatusNotifier::~StatusNotifier() = default;

// False until a watcher has accepted the item. The value is atomic, so asking needs no lock.
bool StatusNotifier::on_show() const {
    return state_->on_show.load();
}

std::string StatusNotifier::bus_name() const {
    return state_->bus_name;
}

void StatusNotifier::set_tooltip(std::string text) {
    on_main(state_, [text = std::move(text)](State& s) {
        {
            std::lock_guard lock(s.mutex);
            // An unchanged text sends no signal, which spares the host a needless read.
            if (s.options.tooltip == text)
                return;
            s.options.tooltip = text;
        }
        // The signal carries no text: the host answers it by reading ToolTip again, which comes in
        // through `item_property`.
        s.emit(kItemPath, kItemInterface, "NewToolTip", nullptr);
    });
}

// Replaces the whole menu, which also gives the ids new meanings, as they follow the positions.
void StatusNotifier::set_menu(std::vector<TrayItem> items) {
    on_main(state_, [items = std::move(items)](State& s) {
        std::uint32_t revision;
        {
            std::lock_guard lock(s.mutex);
            s.options.menu = items;
            revision = ++s.revision;
        }
        // Parent 0 is the root, so the host fetches the entire menu again. The revision was copied
        // under the mutex and matches the items just stored.
        s.emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", revision, 0));
    });
}

// Changes the first item with this identifier in place. Positions, and so the ids on the bus, stay
// the same, which is why the revision is left alone and only the item's properties are sent:
// changing the second item sends one entry with id 2.
void StatusNotifier::set_item(const std::string& id, std::string label, bool enabled) {
    on_main(state_, [id, label = std::move(label), enabled](State& s) {
        GVariant* update = nullptr;
        {
            std::lock_guard lock(s.mutex);
            for (std::size_t i = 0; i < s.options.menu.size(); ++i) {
                auto& item = s.options.menu[i];
                if (item.id != id)
                    continue;
                // Nothing changed, so the host is not bothered.
                if (item.label == label && item.enabled == enabled)
                    return;
                item.label = label;
                item.enabled = enabled;
                GVariantBuilder updated;
                g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
                g_variant_builder_add(&updated, "(i@a{sv})", static_cast<gint32>(i + 1),
                                      s.item_properties(i));
                // Built while the mutex is held, because it reads the item, but sent after its
                // release. The second list, for removed properties, is empty.
                update = g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                                       g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0));
                break;
            }
        }
        // Still null when no item has the identifier; the call then does nothing.
        if (update)
            s.emit(kMenuPath, kMenuInterface, "ItemsPropertiesUpdated", update);
    });
}

}  // namespace harbex_desktop::platform
