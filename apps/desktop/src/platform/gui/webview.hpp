#pragma once
// A top-level window holding one WebKitGTK web view: User-Agent, scripts injected at document
// start, a command channel in an isolated script world, a cookie handed to the store ahead of
// the first load, content rules in place before it, file drops, close requests, downloads into
// the user's download folder (never over a file), scripts evaluated in the isolated world, and
// word of a page process that stops answering.
//
// Everything here runs on the GTK main thread, except ScriptReply::send, which may be called
// from any thread and delivers on the main thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/gui/downloads.hpp"

namespace harbex_desktop::platform {

struct Rgba {
    double red = 1, green = 1, blue = 1, alpha = 1;  // 0..1
};

// A session cookie (no expiry): HttpOnly, SameSite=Strict, or SameSite=None for a host the
// window only ever shows in frames of another site's page (a stricter one would never be sent
// there).
struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path = "/";
    bool framed = false;
};

struct WebWindowOptions {
    std::string title;
    int width = 800, height = 600;
    int min_width = 0, min_height = 0;
    Rgba background;
    std::string user_agent;
    // Runs in the page's own world of the top frame, before the page's scripts.
    std::string page_script;
    // Runs in the isolated world `world` of every frame, before the page's scripts; the only
    // code that can reach the message handler `world`.
    std::string relay_script;
    std::string world;
    std::filesystem::path data_dir;  // persistent website data (IndexedDB, local storage)
    std::filesystem::path cache_dir;
    std::vector<Cookie> cookies;
    // A user style sheet for every frame whose URL matches `frame_style_pattern` (a WebKit
    // allow-list pattern such as "http://127.0.0.1/*", which names no port): styles for pages
    // of another origin that the page's own scripts cannot reach. Empty: none.
    std::string frame_style;
    std::string frame_style_pattern;
    // A content-blocker rule list (WebKit's JSON) that every load of every frame passes before
    // its request leaves, workers' and navigations' included. The page loads only once it is in
    // place; rules that cannot be compiled load nothing. Empty: none.
    std::string content_rules;
    std::string url;
    // Whether the top frame may load from this URL at all; a load elsewhere is stopped before
    // it commits.
    std::function<bool(std::string_view url)> top_frame_may_load;
    // Whether a document from this URL may show in the top frame. Any other reply is refused
    // before it commits, or saved as a download when it is an attachment.
    std::function<bool(std::string_view url)> top_frame_may_show;
    // Lets WebKitWebDriver drive this window's web view.
    bool automation = false;
};

// Sets the page engine's options that every web process started from this one reads from its
// environment once. Call first in main, before any other thread runs; options the user's own
// environment already sets are kept.
void prepare_page_engine();

// The pending answer to one message of the command channel.
class ScriptReply {
  public:
    virtual ~ScriptReply() = default;
    // Answers the relay's promise with this text. Any thread; the first call counts.
    virtual void send(std::string text) = 0;
};

enum class DragPhase { enter, over, leave, drop };

class WebWindow {
  public:
    static Result<std::unique_ptr<WebWindow>> create(WebWindowOptions options);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    // Set before `load`. `on_close_request` answers true to keep the window open.
    std::function<bool()> on_close_request;
    // Drags of files from outside the application; `paths` is filled for the drop only.
    std::function<void(DragPhase, const std::vector<std::filesystem::path>& paths)> on_drag;
    std::function<void(std::string text, std::shared_ptr<ScriptReply> reply)> on_script_message;
    // What became of a download the page started: its progress while it runs (at most a few
    // times a second), then its end or its failure. Main thread.
    std::function<void(const DownloadReport& report)> on_download;
    // The page's process stopped answering (false) or answers again (true). Main thread.
    std::function<void(bool responsive)> on_responsiveness;

    // Hands the cookie to the store, then loads the URL and shows the window at once.
    void load();
    // Whether the page's process answers (the engine's own judgement, after a few seconds).
    bool responsive() const;
    // Ends the page's process, whatever it is doing, and loads the URL of the options anew.
    void restart_page();
    // Runs a script in the isolated world of the top frame; its result is dropped.
    void run_isolated(const std::string& script);
    // Runs `body` as an async function in the isolated world of the top frame and calls `done`
    // once, on the main thread, when the promise it answers settles or `limit` has passed,
    // whichever comes first.
    void run_isolated_until(const std::string& body, std::chrono::milliseconds limit,
                            std::function<void()> done);
    // The URL the top frame's document was loaded from, after redirects, as WebKit committed
    // it: a history change of the page (pushState, replaceState) leaves it as it was. Empty
    // before the first document.
    const std::string& document_url() const;

    void set_title(const std::string& title);
    // Decoded from PNG bytes; false when the image cannot be used.
    bool set_icon_png(std::string_view png);
    void present();
    void deiconify();
    void iconify();
    // Unmapped and out of the taskbar; `present` shows it again.
    void hide();
    // Whether it is shown (minimised counts as shown; hidden does not).
    bool visible() const;
    // Shown again after `hide`, minimised to the taskbar.
    void show_minimised();
    bool maximized() const;
    void set_maximized(bool maximized);
    // Asks the window to close as its close button would.
    void request_close();

    // The GtkWindow*, for dialogs that need a parent.
    void* native_window() const;

    struct Impl;

  private:
    explicit WebWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace harbex_desktop::platform
