#include "platform/gui/webview.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/gui/app.hpp"
#include "platform/gui/downloads.hpp"
#include "platform/gui/graphics.hpp"

namespace harbex_desktop::platform {
namespace {

// An answer that outlives the signal handler: the reply and the JavaScript context that the
// answer's value is made in are referenced until the answer is sent.
class PendingReply : public ScriptReply, public std::enable_shared_from_this<PendingReply> {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingReply() override {
        // A reply never answered is released on the main thread; WebKit then rejects it.
        if (!reply_)
            return;
        post_main([reply = reply_, context = context_] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    void send(std::string text) override {
        if (sent_.exchange(true))
            return;
        post_main([self = shared_from_this(), text = std::move(text)] { self->deliver(text); });
    }

  private:
    // Main thread. Releases the references at once, since the last owner of this object may
    // be a worker thread.
    void deliver(const std::string& text) {
        JSCValue* value = jsc_value_new_string(context_, text.c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
        g_object_unref(std::exchange(context_, nullptr));
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::atomic<bool> sent_{false};
};

// One download of the page, kept on the WebKitDownload until it is gone.
struct Download {
    std::function<void(const DownloadReport&)>* report = nullptr;
    std::uint64_t id = 0;
    std::string name;
    std::filesystem::path reserved;  // the empty file made for it, ours to remove on failure
    std::uint64_t reported_bytes = 0;
    std::chrono::steady_clock::time_point reported_at{};
    bool failed = false;  // "finished" follows "failed" too
};

Download* download_of(WebKitDownload* download) {
    return static_cast<Download*>(g_object_get_data(G_OBJECT(download), "harbex-download"));
}

std::int64_t expected_size(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
    return length > 0 ? static_cast<std::int64_t>(length) : -1;
}

void report_download(Download* d, WebKitDownload* download, DownloadReport::State state,
                     std::string message = {}) {
    if (!d->report || !*d->report)
        return;
    DownloadReport report;
    report.id = d->id;
    report.name = d->name;
    report.state = state;
    report.received = webkit_download_get_received_data_length(download);
    report.total = expected_size(download);
    report.message = std::move(message);
    d->reported_bytes = report.received;
    d->reported_at = std::chrono::steady_clock::now();
    (*d->report)(report);
}

void report_failure(Download* d, WebKitDownload* download, std::string message) {
    d->failed = true;
    report_download(d, download, DownloadReport::State::failed, std::move(message));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    Download* d = download_of(download);
    d->name = safe_download_name(suggested ? suggested : "");
    const char* env = g_getenv("XDG_DOWNLOAD_DIR");
    const char* listed = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const auto folder = download_folder(
        env ? std::optional<std::string_view>(env) : std::nullopt,
        listed ? std::optional<std::filesystem::path>(listed) : std::nullopt, g_get_home_dir());
    auto reserved = reserve_download(folder, d->name);
    if (!reserved) {
        report_failure(d, download, "无法在下载文件夹里保存：" + d->name);
        webkit_download_cancel(download);
        return TRUE;
    }
    d->reserved = *reserved;
    d->name = reserved->filename().string();
    gchar* uri = g_filename_to_uri(reserved->c_str(), nullptr, nullptr);
    // The name was just made for this download, empty: replacing it overwrites nothing.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    report_download(d, download, DownloadReport::State::running);
    return TRUE;
}

void on_download_data(WebKitDownload* download, guint64, gpointer data) {
    auto* d = static_cast<Download*>(data);
    if (d->reserved.empty() || d->failed)
        return;
    if (progress_due(d->reported_bytes, d->reported_at,
                     webkit_download_get_received_data_length(download),
                     std::chrono::steady_clock::now()))
        report_download(d, download, DownloadReport::State::running);
}

void on_download_finished(WebKitDownload* download, gpointer data) {
    auto* d = static_cast<Download*>(data);
    if (!d->failed && !d->reserved.empty())
        report_download(d, download, DownloadReport::State::done);
}

std::string failure_text(WebKitDownload* download, GError* error) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const unsigned status = response ? webkit_uri_response_get_status_code(response) : 0;
    const bool destination =
        error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION);
    return download_failure_text(status,
                                 destination ? DownloadFault::destination : DownloadFault::network);
}

void on_download_error(WebKitDownload* download, GError* error, gpointer data) {
    auto* d = static_cast<Download*>(data);
    if (!d->reserved.empty()) {
        std::error_code ec;
        std::filesystem::remove(d->reserved, ec);  // nothing half-written stays behind
    }
    const bool cancelled = error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                                    WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    if (d->failed)  // a cancel of our own, reported already
        return;
    if (cancelled && d->reserved.empty())
        d->failed = true;  // cancelled before it had a file: nothing to tell
    else
        report_failure(d, download, failure_text(download, error));
}

// A reply that asks to be saved rather than shown.
bool attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers =
        response ? webkit_uri_response_get_http_headers(response) : nullptr;
    char* disposition = nullptr;
    GHashTable* params = nullptr;
    if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, &params))
        return false;
    const bool saved = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    if (params)
        g_hash_table_destroy(params);
    return saved;
}

bool external_file_drag(GtkWidget* widget, GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr)
        return false;  // a drag inside the app
    GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list)
            return true;
    (void)widget;
    return false;
}

}  // namespace

struct WebWindow::Impl {
    WebWindow* owner = nullptr;
    WebWindowOptions options;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::vector<gulong> window_handlers, view_handlers, content_handlers, context_handlers;
    std::string document_url;  // the top frame's document, as committed
    bool dragging = false;     // an outside drag of files is over the view
    guint leave_source = 0;    // a deferred leave, dropped when the drop follows it
    guint return_source = 0;   // a pending load of the app after the top frame left it
    WebKitUserContentFilterStore* rules_store = nullptr;
    // The heartbeat: the engine judges a page's process only when it waits for it (input, say),
    // so a page that loops while nobody touches the window would never be found out. A script
    // runs in the isolated world every second; one unanswered for five seconds marks it hung (a
    // page busy that long is stuck for the user too).
    guint heartbeat_source = 0;
    std::uint64_t ping_sent = 0, ping_answered = 0;
    gint64 ping_sent_at = 0;
    bool hung = false;

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        return impl->owner->on_close_request && impl->owner->on_close_request() ? TRUE : FALSE;
    }

    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
        if (!impl->owner->on_script_message || !jsc_value_is_string(value)) {
            pending->send("");
            return TRUE;
        }
        char* text = jsc_value_to_string(value);
        std::string message = text ? text : "";
        g_free(text);
        impl->owner->on_script_message(std::move(message), pending);
        return TRUE;
    }

    void drag(DragPhase phase, const std::vector<std::filesystem::path>& paths = {}) {
        if (owner->on_drag)
            owner->on_drag(phase, paths);
    }

    static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* ctx, gint, gint, guint time,
                                   gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (!external_file_drag(widget, ctx))
            return FALSE;  // WebKit handles its own drags
        gdk_drag_status(ctx, GDK_ACTION_COPY, time);
        if (impl->leave_source) {
            g_source_remove(impl->leave_source);
            impl->leave_source = 0;
        }
        impl->drag(impl->dragging ? DragPhase::over : DragPhase::enter);
        impl->dragging = true;
        return TRUE;
    }

    static void on_drag_leave(GtkWidget* widget, GdkDragContext* ctx, guint, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (!impl->dragging || !external_file_drag(widget, ctx))
            return;
        g_signal_stop_emission_by_name(widget, "drag-leave");
        // GTK sends a leave just before a drop; only a leave that no drop follows is told.
        impl->leave_source = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* i = static_cast<Impl*>(data);
                i->leave_source = 0;
                i->dragging = false;
                i->drag(DragPhase::leave);
                return G_SOURCE_REMOVE;
            },
            impl);
    }

    static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* ctx, gint, gint, guint time,
                                 gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (!external_file_drag(widget, ctx))
            return FALSE;
        if (impl->leave_source) {
            g_source_remove(impl->leave_source);
            impl->leave_source = 0;
        }
        gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
        return TRUE;
    }

    static void on_drag_data(GtkWidget* widget, GdkDragContext* ctx, gint, gint,
                             GtkSelectionData* data, guint, guint time, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (!impl->dragging || !external_file_drag(widget, ctx))
            return;
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        impl->dragging = false;
        std::vector<std::filesystem::path> paths;
        if (gchar** uris = gtk_selection_data_get_uris(data)) {
            for (gchar** u = uris; *u; ++u) {
                if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
                    paths.emplace_back(file);
                    g_free(file);
                }
            }
            g_strfreev(uris);
        }
        gtk_drag_finish(ctx, !paths.empty(), FALSE, time);
        impl->drag(DragPhase::drop, paths);
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // The last word on the top frame: a document from elsewhere is never shown in it.
            auto* policy = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            WebKitURIResponse* response = webkit_response_policy_decision_get_response(policy);
            // The reply's own address: the one it came from after any redirect.
            const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
            if (!webkit_response_policy_decision_is_main_frame_main_resource(policy) ||
                !impl->options.top_frame_may_show || (uri && impl->options.top_frame_may_show(uri)))
                return FALSE;
            if (attachment(response))
                webkit_policy_decision_download(decision);
            else
                webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
            return FALSE;
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // No frame of this application shows local files: a file URL only comes from a drop or
        // a page trying to read the disk.
        if (uri && g_str_has_prefix(uri, "file:")) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }

    // The window is an application, not a browser: of the web view's own menu only the
    // editing entries stay (cut, copy, paste in a text field or on a selection), and without
    // them there is no menu at all.
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult*, gpointer) {
        std::vector<WebKitContextMenuItem*> drop;
        bool editing = false;
        for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
            if (webkit_context_menu_item_is_separator(item))
                continue;
            if (editing_entry(webkit_context_menu_item_get_stock_action(item)))
                editing = true;
            else
                drop.push_back(item);
        }
        if (!editing)
            return TRUE;
        for (auto* item : drop)
            webkit_context_menu_remove(menu, item);
        tidy_separators(menu);
        return FALSE;
    }

    static bool editing_entry(WebKitContextMenuAction action) {
        switch (action) {
            case WEBKIT_CONTEXT_MENU_ACTION_CUT:
            case WEBKIT_CONTEXT_MENU_ACTION_COPY:
            case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
            case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
            case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
            case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
            case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
            case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
            case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
            case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
            case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
            case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
            case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
                return true;
            default:
                return false;
        }
    }

    // No separator first, last or next to another once entries have gone.
    static void tidy_separators(WebKitContextMenu* menu) {
        std::vector<WebKitContextMenuItem*> drop;
        WebKitContextMenuItem* pending = nullptr;  // a separator waiting for an entry after it
        bool any = false;
        for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
            if (!webkit_context_menu_item_is_separator(item)) {
                pending = nullptr;
                any = true;
                continue;
            }
            if (!any || pending)
                drop.push_back(item);
            else
                pending = item;
        }
        if (pending)
            drop.push_back(pending);
        for (auto* item : drop)
            webkit_context_menu_remove(menu, item);
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        const char* uri = webkit_web_view_get_uri(view);
        if (event == WEBKIT_LOAD_COMMITTED) {
            impl->document_url = uri ? uri : "";
            return;
        }
        if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED)
            return;
        // The top frame stays on the gateway: a load elsewhere is stopped before it commits.
        if (uri && impl->options.top_frame_may_load && !impl->options.top_frame_may_load(uri))
            webkit_web_view_stop_loading(view);
    }

    // A failed load of the top frame shows no error page of the engine's: the app's page stays
    // when the load failed before it replaced it (a refused address, a closed port), and it is
    // loaded anew when the top frame would otherwise be left without it. A second later, so that
    // a gateway that cannot answer is not asked in a tight loop.
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError* error,
                                   gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
            return TRUE;  // another load took its place
        const bool app_stays = event == WEBKIT_LOAD_STARTED && !impl->document_url.empty() &&
                               (!impl->options.top_frame_may_show ||
                                impl->options.top_frame_may_show(impl->document_url));
        if (!app_stays)
            impl->return_to_app();
        return TRUE;
    }

    void return_to_app() {
        if (return_source)
            return;
        return_source = g_timeout_add(
            1000,
            [](gpointer self) -> gboolean {
                auto* impl = static_cast<Impl*>(self);
                impl->return_source = 0;
                webkit_web_view_load_uri(impl->view, impl->options.url.c_str());
                return G_SOURCE_REMOVE;
            },
            this);
    }

    static constexpr gint64 kHungAfterUs = 5 * G_USEC_PER_SEC;

    void set_hung(bool now) {
        if (hung == now)
            return;
        hung = now;
        if (owner->on_responsiveness)
            owner->on_responsiveness(!now);
    }

    static void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        impl->set_hung(!webkit_web_view_get_is_web_process_responsive(view));
    }

    static gboolean on_heartbeat(gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (impl->ping_answered < impl->ping_sent) {
            if (g_get_monotonic_time() - impl->ping_sent_at >= kHungAfterUs)
                impl->set_hung(true);
            return G_SOURCE_CONTINUE;
        }
        const std::uint64_t ping = ++impl->ping_sent;
        impl->ping_sent_at = g_get_monotonic_time();
        auto* answer = new std::pair<Impl*, std::uint64_t>(impl, ping);
        impl->pings.push_back(answer);
        webkit_web_view_evaluate_javascript(
            impl->view, "0", -1, impl->options.world.c_str(), nullptr, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer data) {
                auto* answer = static_cast<std::pair<Impl*, std::uint64_t>*>(data);
                // An error (a page that was replaced or ended) is an answer too.
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view),
                                                                             result, nullptr);
                if (value)
                    g_object_unref(value);
                if (Impl* impl = answer->first) {
                    std::erase(impl->pings, answer);
                    impl->answered(answer->second);
                }
                delete answer;
            },
            answer);
        return G_SOURCE_CONTINUE;
    }

    void answered(std::uint64_t ping) {
        ping_answered = std::max(ping_answered, ping);
        if (ping_answered == ping_sent && webkit_web_view_get_is_web_process_responsive(view))
            set_hung(false);
    }

    // Heartbeats whose answer is still to come; told when the window goes first.
    std::vector<std::pair<Impl*, std::uint64_t>*> pings;

    // A new process owes nothing: pings sent to the old one count as answered.
    void forget_pings() { ping_answered = ping_sent; }

    void load_page() { webkit_web_view_load_uri(view, options.url.c_str()); }

    // Compiled off the main thread by the engine; the page loads once they are in place, and
    // not at all without them.
    void load_behind_rules() {
        if (options.content_rules.empty())
            return load_page();
        const auto folder = options.cache_dir / "page-rules";
        rules_store = webkit_user_content_filter_store_new(folder.c_str());
        GBytes* source = g_bytes_new(options.content_rules.data(), options.content_rules.size());
        webkit_user_content_filter_store_save(
            rules_store, "page-rules", source, nullptr,
            [](GObject* store, GAsyncResult* result, gpointer self) {
                auto* impl = static_cast<Impl*>(self);
                GError* error = nullptr;
                WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                    WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
                if (!filter) {
                    std::fprintf(stderr, "窗口的载入规则无法生效: %s\n",
                                 error ? error->message : "");
                    g_clear_error(&error);
                    webkit_web_view_load_plain_text(impl->view,
                                                    "窗口的载入规则没有生效，页面没有载入。");
                    return;
                }
                webkit_user_content_manager_add_filter(impl->content, filter);
                webkit_user_content_filter_unref(filter);
                impl->load_page();
            },
            this);
        g_bytes_unref(source);
    }

    static void on_crashed(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                           gpointer self) {
        static_cast<Impl*>(self)->forget_pings();
        // A page that crashed comes back; one ended on purpose (automation) stays ended.
        if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
            webkit_web_view_reload(view);
    }

    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        static std::uint64_t next_id = 0;  // main thread only
        auto* d = new Download{};
        d->report = &impl->owner->on_download;
        d->id = ++next_id;
        g_object_set_data_full(G_OBJECT(download), "harbex-download", d,
                               [](gpointer p) { delete static_cast<Download*>(p); });
        g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination),
                         nullptr);
        g_signal_connect(download, "received-data", G_CALLBACK(on_download_data), d);
        g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), d);
        g_signal_connect(download, "failed", G_CALLBACK(on_download_error), d);
    }

    static GtkWidget* on_create_for_automation(WebKitAutomationSession*, gpointer self) {
        return GTK_WIDGET(static_cast<Impl*>(self)->view);
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "harbex-desktop");
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_for_automation), self);
    }

    ~Impl() {
        for (gulong id : content_handlers)
            g_signal_handler_disconnect(content, id);
        for (gulong id : view_handlers)
            g_signal_handler_disconnect(view, id);
        for (gulong id : window_handlers)
            g_signal_handler_disconnect(window, id);
        for (gulong id : context_handlers)
            g_signal_handler_disconnect(context, id);
        if (leave_source)
            g_source_remove(leave_source);
        if (return_source)
            g_source_remove(return_source);
        if (heartbeat_source)
            g_source_remove(heartbeat_source);
        for (auto* ping : pings)
            ping->first = nullptr;
        if (rules_store)
            g_object_unref(rules_store);
        if (window)
            gtk_widget_destroy(window);
        if (window)
            g_object_unref(window);
        if (content)
            g_object_unref(content);
        if (context)
            g_object_unref(context);
    }
};

WebWindow::WebWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    impl_->owner = this;
}

WebWindow::~WebWindow() = default;

Result<std::unique_ptr<WebWindow>> WebWindow::create(WebWindowOptions options) {
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    const auto& o = impl->options;

    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", o.data_dir.c_str(),
                                        "base-cache-directory", o.cache_dir.c_str(), nullptr);
    impl->context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    impl->context_handlers.push_back(g_signal_connect(
        impl->context, "download-started", G_CALLBACK(Impl::on_download_started), impl.get()));
    if (o.automation) {
        webkit_web_context_set_automation_allowed(impl->context, TRUE);
        impl->context_handlers.push_back(g_signal_connect(impl->context, "automation-started",
                                                          G_CALLBACK(Impl::on_automation_started),
                                                          impl.get()));
    }

    impl->content = webkit_user_content_manager_new();
    if (!o.relay_script.empty()) {
        WebKitUserScript* relay = webkit_user_script_new_for_world(
            o.relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, o.world.c_str(), nullptr, nullptr);
        webkit_user_content_manager_add_script(impl->content, relay);
        webkit_user_script_unref(relay);
        const std::string signal = "script-message-with-reply-received::" + o.world;
        impl->content_handlers.push_back(g_signal_connect(
            impl->content, signal.c_str(), G_CALLBACK(Impl::on_message), impl.get()));
        if (!webkit_user_content_manager_register_script_message_handler_with_reply(
                impl->content, o.world.c_str(), o.world.c_str()))
            return fail("无法注册命令通道");
    }
    if (!o.page_script.empty()) {
        WebKitUserScript* page =
            webkit_user_script_new(o.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(impl->content, page);
        webkit_user_script_unref(page);
    }

    if (!o.frame_style.empty()) {
        const char* allow[] = {o.frame_style_pattern.c_str(), nullptr};
        WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
            o.frame_style.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_STYLE_LEVEL_USER, allow, nullptr);
        webkit_user_content_manager_add_style_sheet(impl->content, sheet);
        webkit_user_style_sheet_unref(sheet);
    }

    GtkWidget* view = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", impl->context, "user-content-manager", impl->content,
        "is-controlled-by-automation", o.automation ? TRUE : FALSE, nullptr));
    if (!view)
        return fail("WebKit 视图创建失败");
    impl->view = WEBKIT_WEB_VIEW(view);
    WebKitSettings* settings = webkit_web_view_get_settings(impl->view);
    webkit_settings_set_user_agent(settings, o.user_agent.c_str());
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Without a GPU the engine would composite the page through Mesa's software rasteriser,
    // whose buffers churn in the system allocator's arenas: a window left open on browsing and
    // previews grew there by up to half a megabyte a minute and never gave it back, and the
    // page process held some 130 MB more than when it draws the page itself in software (it
    // also used more processor time, and crashed in that rasteriser now and then). With a GPU
    // the engine's default stays.
    if (!gpu_render_node())
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GdkRGBA bg{o.background.red, o.background.green, o.background.blue, o.background.alpha};
    webkit_web_view_set_background_color(impl->view, &bg);

    impl->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!impl->window)
        return fail("GTK 窗口创建失败");
    g_object_ref_sink(impl->window);
    gtk_window_set_title(GTK_WINDOW(impl->window), o.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(impl->window), o.width, o.height);
    GdkGeometry hints{};
    hints.min_width = o.min_width;
    hints.min_height = o.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(impl->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    GtkCssProvider* css = gtk_css_provider_new();
    gchar* rule = g_strdup_printf("window { background-color: rgba(%d,%d,%d,%g); }",
                                  static_cast<int>(o.background.red * 255),
                                  static_cast<int>(o.background.green * 255),
                                  static_cast<int>(o.background.blue * 255), o.background.alpha);
    gtk_css_provider_load_from_data(css, rule, -1, nullptr);
    g_free(rule);
    gtk_style_context_add_provider(gtk_widget_get_style_context(impl->window),
                                   GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_container_add(GTK_CONTAINER(impl->window), view);

    Impl* self = impl.get();
    impl->window_handlers.push_back(
        g_signal_connect(impl->window, "delete-event", G_CALLBACK(Impl::on_delete), self));
    auto on = [&](const char* name, GCallback cb) {
        impl->view_handlers.push_back(g_signal_connect(view, name, cb, self));
    };
    on("drag-motion", G_CALLBACK(Impl::on_drag_motion));
    on("drag-leave", G_CALLBACK(Impl::on_drag_leave));
    on("drag-drop", G_CALLBACK(Impl::on_drag_drop));
    on("drag-data-received", G_CALLBACK(Impl::on_drag_data));
    on("decide-policy", G_CALLBACK(Impl::on_decide_policy));
    on("load-changed", G_CALLBACK(Impl::on_load_changed));
    on("context-menu", G_CALLBACK(Impl::on_context_menu));
    on("web-process-terminated", G_CALLBACK(Impl::on_crashed));
    on("load-failed", G_CALLBACK(Impl::on_load_failed));
    on("notify::is-web-process-responsive", G_CALLBACK(Impl::on_responsive_changed));
    return std::unique_ptr<WebWindow>(new WebWindow(std::move(impl)));
}

void WebWindow::load() {
    // The page and its scripts load without the gateway cookie; only its calls need it. The
    // cookie goes to the network process on the same ordered channel as the request that later
    // connects the page's process to it, so it is in the store before the page can ask anything,
    // and waiting for its reply here would only start the page's process a network-process
    // start-up later.
    for (const auto& c : impl_->options.cookies) {
        SoupCookie* cookie =
            soup_cookie_new(c.name.c_str(), c.value.c_str(), c.domain.c_str(), c.path.c_str(), -1);
        soup_cookie_set_http_only(cookie, TRUE);
        soup_cookie_set_same_site_policy(
            cookie, c.framed ? SOUP_SAME_SITE_POLICY_NONE : SOUP_SAME_SITE_POLICY_STRICT);
        WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(
            webkit_web_context_get_website_data_manager(impl_->context));
        webkit_cookie_manager_add_cookie(
            cookies, cookie, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer) {
                GError* error = nullptr;
                if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result,
                                                             &error)) {
                    std::fprintf(stderr, "网关凭据没放进窗口: %s\n", error ? error->message : "");
                    g_clear_error(&error);
                }
            },
            nullptr);
        soup_cookie_free(cookie);
    }
    // The page registers no service worker: any registration in the persistent website data
    // was made by something else (a document the service sent, say) and would answer the
    // page's own requests. All of them go before the first load.
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(impl_->context);
    webkit_website_data_manager_clear(
        data, WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
            GError* error = nullptr;
            if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source),
                                                          result, &error)) {
                std::fprintf(stderr, "无法清除网页服务线程: %s\n", error ? error->message : "");
                g_clear_error(&error);
            }
            static_cast<Impl*>(user)->load_behind_rules();
        },
        impl_.get());
    gtk_widget_show_all(impl_->window);
    impl_->heartbeat_source = g_timeout_add(1000, Impl::on_heartbeat, impl_.get());
}

bool WebWindow::responsive() const {
    return !impl_->hung;
}

void WebWindow::restart_page() {
    // Ended on purpose, the process is not brought back by the crash handler: the load is.
    webkit_web_view_terminate_web_process(impl_->view);
    impl_->forget_pings();
    impl_->set_hung(false);
    impl_->load_page();
}

void WebWindow::run_isolated(const std::string& script) {
    webkit_web_view_evaluate_javascript(impl_->view, script.c_str(), -1,
                                        impl_->options.world.c_str(), nullptr, nullptr, nullptr,
                                        nullptr);
}

namespace {

// One bounded script run: the first of its settling and its time limit ends it.
struct BoundedRun {
    std::function<void()> done;
    GCancellable* cancel = g_cancellable_new();
    guint timer = 0;
    int holders = 2;  // the script's callback and the timer

    void finish() {
        if (!done)
            return;
        auto call = std::move(done);
        done = nullptr;
        call();
    }
    void release() {
        if (--holders == 0) {
            g_object_unref(cancel);
            delete this;
        }
    }
};

}  // namespace

void WebWindow::run_isolated_until(const std::string& body, std::chrono::milliseconds limit,
                                   std::function<void()> done) {
    auto* run = new BoundedRun{std::move(done)};
    run->timer = g_timeout_add(
        static_cast<guint>(limit.count()),
        [](gpointer data) -> gboolean {
            auto* run = static_cast<BoundedRun*>(data);
            run->timer = 0;
            g_cancellable_cancel(run->cancel);
            run->finish();
            run->release();
            return G_SOURCE_REMOVE;
        },
        run);
    webkit_web_view_call_async_javascript_function(
        impl_->view, body.c_str(), -1, nullptr, impl_->options.world.c_str(), nullptr, run->cancel,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            auto* run = static_cast<BoundedRun*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(view), result, &error);
            if (value)
                g_object_unref(value);
            if (error)
                g_error_free(error);
            if (run->timer != 0) {
                g_source_remove(run->timer);
                run->timer = 0;
                run->release();  // the timer's hold
            }
            run->finish();
            run->release();
        },
        run);
}

const std::string& WebWindow::document_url() const {
    return impl_->document_url;
}

void WebWindow::set_title(const std::string& title) {
    gtk_window_set_title(GTK_WINDOW(impl_->window), title.c_str());
}

bool WebWindow::set_icon_png(std::string_view png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader)
        return false;
    const bool written = gdk_pixbuf_loader_write(
        loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf)
        gtk_window_set_icon(GTK_WINDOW(impl_->window), pixbuf);
    g_object_unref(loader);
    return pixbuf != nullptr;
}

void WebWindow::present() {
    gtk_widget_show(impl_->window);
    gtk_window_deiconify(GTK_WINDOW(impl_->window));
    gtk_window_present(GTK_WINDOW(impl_->window));
}

void WebWindow::deiconify() {
    gtk_window_deiconify(GTK_WINDOW(impl_->window));
}

void WebWindow::iconify() {
    gtk_window_iconify(GTK_WINDOW(impl_->window));
}

void WebWindow::hide() {
    gtk_widget_hide(impl_->window);
}

bool WebWindow::visible() const {
    return gtk_widget_get_visible(impl_->window);
}

void WebWindow::show_minimised() {
    gtk_window_iconify(GTK_WINDOW(impl_->window));
    gtk_widget_show(impl_->window);
}

bool WebWindow::maximized() const {
    return gtk_window_is_maximized(GTK_WINDOW(impl_->window));
}

void WebWindow::set_maximized(bool maximized) {
    if (maximized)
        gtk_window_maximize(GTK_WINDOW(impl_->window));
    else
        gtk_window_unmaximize(GTK_WINDOW(impl_->window));
}

void WebWindow::request_close() {
    gtk_window_close(GTK_WINDOW(impl_->window));
}

void prepare_page_engine() {
    // JavaScriptCore's top compiler tier keeps what it compiles for the page's busiest code:
    // a window left open on browsing and previews grew by more than a megabyte a minute with
    // it, a small fraction of that without. The tier below it hashes uploads as fast here.
    ::setenv("JSC_useFTLJIT", "0", /*overwrite=*/0);
}

void* WebWindow::native_window() const {
    return impl_->window;
}

}  // namespace harbex_desktop::platform
