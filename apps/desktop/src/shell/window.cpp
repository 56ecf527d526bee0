#include "shell/window.hpp"

#include <pthread.h>
#include <unistd.h>

#include <boost/url/parse.hpp>
#include <cstdio>
#include <system_error>
#include <thread>

#include "core/config.hpp"
#include "core/device.hpp"
#include "core/files.hpp"
#include "core/product.hpp"
#include "core/text.hpp"
#include "gateway/launch_secret.hpp"
#include "gateway/proxy.hpp"
#include "platform/gui/app.hpp"
#include "platform/gui/dialogs.hpp"
#include "platform/gui/downloads.hpp"
#include "platform/gui/timer.hpp"
#include "platform/gui/webview.hpp"
#include "shell/brand_icon.hpp"
#include "shell/bridge.hpp"
#include "shell/embedded.hpp"
#include "shell/page_rules.hpp"
#include "shell/tray.hpp"

namespace harbex_desktop::window {

std::atomic<bool> CLOSE_PROMPT_BUSY{false};

namespace {

// Where minimising puts the window, in the words of the first-close question. The Linux shell
// keeps running in the tray when a tray host shows its icon, and says so in the same words as
// the page and its settings; without one the window can only go to the taskbar.
struct MinimisePlace {
    std::string_view place;
    std::string_view label;
};
#if defined(__APPLE__)
MinimisePlace minimise_place() {
    return {"程序坞", "最小化"};
}
#else
MinimisePlace minimise_place() {
    if (tray_on_show())
        return {"托盘", "最小化到托盘"};
    return {"任务栏", "最小化"};
}
#endif

// The document server's community edition ignores the configuration's logo switch, and its
// frames live on an origin the page cannot reach into: the window hides the logo and the
// document title there itself, as the page does where the frames share its origin.
constexpr std::string_view kOfficeBrandStyle =
    "#header-logo,section.logo,#title-doc-name,#rib-doc-name,#id-box-doc-name,#box-doc-name"
    "{display:none!important}";

constexpr std::string_view kQuitLabel = "退出应用";
constexpr std::string_view kHangTitle = "页面没有响应";
constexpr std::string_view kHangWait = "等待";
constexpr std::string_view kHangReload = "重新载入";
constexpr std::chrono::seconds kHangAskAgain{10};

struct Main {
    std::unique_ptr<platform::WebWindow> window;
    std::shared_ptr<state::ShellState> state;
    std::shared_ptr<commands::Dispatcher> dispatcher;
    std::unique_ptr<platform::Notice> hang_notice;
    std::uint64_t hangs = 0;  // counts the page's stops, so a late re-ask knows its own
};

// Owned by the main thread; lives until the process ends.
Main& main_slot() {
    static auto* slot = new Main;
    return *slot;
}

std::filesystem::path data_file(std::string_view name) {
    return device::data_dir() / name;
}

std::string gateway_url() {
    return text::format("http://127.0.0.1:{}/harbex/", std::to_string(proxy::kPort));
}

// Where the document server's pages live: the gateway's second listener.
std::string document_origin() {
    return proxy::origin_of(proxy::kDocumentAddress, proxy::kDocumentPort);
}

const commands::RemoteOrigin& gateway_origin() {
    static const commands::RemoteOrigin gateway{"http", "127.0.0.1", proxy::kPort};
    return gateway;
}

// The top frame loads from the gateway only, and shows nothing there but the web client's own
// pages (or an empty page): a document of the service never becomes the window's page.
bool top_frame_may_load(std::string_view url) {
    return url == "about:blank" || commands::same_origin(gateway_origin(), url);
}

bool top_frame_may_show(std::string_view url) {
    return url == "about:blank" || commands::admitted_page(gateway_origin(), url);
}

void on_drag(platform::DragPhase phase, const std::vector<std::filesystem::path>& paths) {
    switch (phase) {
        case platform::DragPhase::enter:
            return emit(std::string(bridge::kDragEnter));
        case platform::DragPhase::over:
            return emit(std::string(bridge::kDragOver));
        case platform::DragPhase::leave:
            return emit(std::string(bridge::kDragLeave));
        case platform::DragPhase::drop:
            // The paths are in the state before the page hears of the drop and asks for them.
            if (!paths.empty() && main_slot().state)
                main_slot().state->note_drop(paths);
            return emit(std::string(bridge::kDragDrop));
    }
}

// A page that stops answering (a script in a loop, the editor's included, since it shares the
// page's process) would hold the window with it: the shell says so in a window of its own, and
// the user may wait or end the page's process and load the app anew. 等待 asks again later if
// the page still does not answer.
void show_hang_notice();

void on_responsiveness(bool responsive) {
    auto& slot = main_slot();
    if (responsive) {
        ++slot.hangs;
        slot.hang_notice.reset();
        return;
    }
    show_hang_notice();
}

void show_hang_notice() {
    auto& slot = main_slot();
    if (slot.hang_notice || !slot.window)
        return;
    const std::uint64_t hang = ++slot.hangs;
    slot.hang_notice = platform::Notice::show(
        std::string(kHangTitle), std::string(kHangTitle),
        "窗口里的页面暂时没有响应。可以等它恢复，也可以重新载入页面。", std::string(kHangWait),
        std::string(kHangReload), slot.window.get(), [hang](std::optional<std::string> pressed) {
            auto& slot = main_slot();
            auto notice = std::move(slot.hang_notice);  // ends once this call returns
            platform::WebWindow* w = slot.window.get();
            if (!w)
                return;
            if (pressed == kHangReload) {
                ++slot.hangs;
                w->restart_page();
                return;
            }
            platform::main_after(kHangAskAgain, [hang] {
                auto& slot = main_slot();
                if (slot.hangs == hang && slot.window && !slot.window->responsive())
                    show_hang_notice();
            });
        });
}

void on_script_message(std::string text, std::shared_ptr<platform::ScriptReply> reply) {
    auto call = bridge::read_call(text);
    auto send = [reply](commands::Answer answer) { reply->send(bridge::answer_text(answer)); };
    if (!call)
        return send(fail(call.error()));
    // Judged by the document WebKit loaded, not by the address the page reports: a page can
    // rewrite its own location.href with the history API.
    const platform::WebWindow* window = main_window();
    commands::Caller caller{std::string(kLabel), window ? window->document_url() : std::string(),
                            call->top_frame};
    main_slot().dispatcher->dispatch(caller, call->command, call->args, send);
}

// Run in the bridge's world, which shares the document with the page: the page marks the
// document element while it holds close steps (packages/core closeSteps), hears of the quit
// through the bridge's event, and removes the mark once its steps are done.
constexpr const char* kCloseStepsScript = R"JS(
var root = document.documentElement;
var mark = 'data-harbex-close-steps';
if (!root || !root.hasAttribute(mark) || !window.__harbexRelay) return false;
return await new Promise(function (resolve) {
  new MutationObserver(function (changes, observer) {
    if (root.hasAttribute(mark)) return;
    observer.disconnect();
    resolve(true);
  }).observe(root, { attributes: true, attributeFilter: [mark] });
  window.__harbexRelay.emit(JSON.stringify({ event: 'harbex-before-quit' }));
});
)JS";

void quit_on_main() {
    static bool quitting = false;
    if (quitting)
        return;
    quitting = true;
    platform::WebWindow* w = main_window();
    // A page that does not answer runs no close steps either.
    if (!w || !w->responsive())
        platform::exit_app(0);
    w->run_isolated_until(kCloseStepsScript, kCloseStepsLimit, [] { platform::exit_app(0); });
}

void first_close_task() {
    const CloseAnswer answer = prompt_first_close();
    CLOSE_PROMPT_BUSY.store(false);
    if (answer == CloseAnswer::dismissed)
        return;
    const bool quit = answer == CloseAnswer::quit;
    // A saving error keeps the window open; the question comes again on the next close.
    if (set_close_action(quit ? "quit" : "minimize"))
        perform_close(quit);
}

}  // namespace

std::optional<std::filesystem::path> web_root() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    auto resources = exe.parent_path().parent_path() / "share" / "harbex-desktop";
    if (!std::filesystem::is_directory(resources, ec))
        return std::nullopt;
    return resources / "web";
}

Status open(const std::string& user_agent, std::shared_ptr<commands::Dispatcher> dispatcher,
            Options options) {
    const std::string url = gateway_url();
    if (!boost::urls::parse_absolute_uri(url))
        return fail("本地地址无效");

    platform::WebWindowOptions o;
    o.title = product::current();
    o.width = 1280;
    o.height = 800;
    o.min_width = 960;
    o.min_height = 640;
    o.background = {245 / 255.0, 247 / 255.0, 250 / 255.0, 1.0};
    o.user_agent = user_agent;
    o.page_script = bridge::page_script(dispatcher->table(), document_origin());
    o.relay_script = std::string(embedded::file("relay.js"));
    o.world = std::string(bridge::kWorld);
    o.data_dir = device::data_dir() / "webview";
    o.cache_dir = device::data_dir() / "webview-cache";
    // The engine makes its files with modes of its own: the folders they sit in keep them private.
    for (const auto& folder : {device::data_dir(), o.data_dir, o.cache_dir})
        if (auto kept = files::create_private_dirs(folder); !kept)
            std::fprintf(stderr, "无法创建数据文件夹 %s: %s\n", folder.c_str(),
                         kept.error().c_str());
    // The document origin has the same secret on its own host, where the app's frames reach it.
    o.cookies = {platform::Cookie{std::string(proxy::kSecretCookie), proxy::launch_secret(),
                                  std::string(proxy::kAddress), "/"},
                 platform::Cookie{std::string(proxy::kSecretCookie), proxy::launch_secret(),
                                  std::string(proxy::kDocumentAddress), "/", true}};
    o.frame_style = std::string(kOfficeBrandStyle);
    // WebKit's patterns name no port: the sheet reaches the document origin's host, where the
    // document server's pages are.
    o.frame_style_pattern = "http://" + std::string(proxy::kDocumentAddress) + "/*";
    o.content_rules = page_rules({config::Config::from_env().api_origin});
    o.url = url;
    o.top_frame_may_load = top_frame_may_load;
    o.top_frame_may_show = top_frame_may_show;
    o.automation = options.automation;

    auto built = platform::WebWindow::create(std::move(o));
    if (!built)
        return fail(text::format("无法创建窗口: {}", built.error()));
    auto& slot = main_slot();
    slot.window = std::move(*built);
    slot.dispatcher = std::move(dispatcher);
    const auto icon = brand_icon_png();
    slot.window->set_icon_png(
        {reinterpret_cast<const char*>(icon.data()), icon.size()});  // none on failure
    slot.window->on_close_request = handle_close_request;
    slot.window->on_drag = on_drag;
    slot.window->on_script_message = on_script_message;
    slot.window->on_download = tell_download;
    slot.window->on_responsiveness = on_responsiveness;
    slot.window->load();
    return {};
}

nlohmann::ordered_json download_payload(const platform::DownloadReport& report) {
    using State = platform::DownloadReport::State;
    nlohmann::ordered_json payload{{"id", report.id},
                                   {"name", report.name},
                                   {"state", report.state == State::done     ? "done"
                                             : report.state == State::failed ? "failed"
                                                                             : "in_progress"},
                                   {"received", report.received},
                                   {"total", report.total}};
    if (report.state == State::failed)
        payload["message"] = report.message;
    return payload;
}

void tell_download(const platform::DownloadReport& report) {
    emit(std::string(kDownload), download_payload(report));
    if (report.state == platform::DownloadReport::State::failed)
        emit(std::string(kDownloadFailed), {{"name", report.name}, {"message", report.message}});
}

void use_state(std::shared_ptr<state::ShellState> state) {
    main_slot().state = std::move(state);
}

platform::WebWindow* main_window() {
    return main_slot().window.get();
}

void retitle(const std::string& title) {
    if (auto* w = main_window())
        w->set_title(title);
}

void show_main() {
    if (auto* w = main_window())
        w->present();
}

void minimize_main() {
    if (auto* w = main_window())
        w->iconify();
}

void put_away_main() {
    auto* w = main_window();
    if (!w)
        return;
    // Hidden, the window leaves the taskbar; only a tray icon on show can bring it back.
    if (tray_on_show())
        w->hide();
    else
        w->iconify();
}

void restore_hidden_main() {
    auto* w = main_window();
    if (w && !w->visible())
        w->show_minimised();
}

void emit(const std::string& event, const nlohmann::ordered_json& payload) {
    std::string script = bridge::event_script(event, payload);
    platform::post_main([script = std::move(script)] {
        if (auto* w = main_window())
            w->run_isolated(script);
    });
}

bool close_action() {
    auto content = files::read(data_file("close-action.txt"));
    return !content || text::trim(*content) != "minimize";
}

Status set_close_action(std::string_view action) {
    const std::string word = text::trim(action);
    if (word != "quit" && word != "minimize")
        return fail("未知关闭动作");
    const auto folder = device::data_dir();
    auto saved = files::create_dirs(folder);
    if (saved)
        saved = files::write(folder / "close-action.txt", word);
    if (!saved)
        return fail(text::format("无法保存关闭动作: {}", saved.error()));
    if (files::create_dirs(folder))
        (void)files::write(folder / "close-hint.txt", "1");
    return {};
}

bool close_hint_pending() {
    std::error_code ec;
    return !std::filesystem::is_regular_file(data_file("close-hint.txt"), ec);
}

CloseAnswer prompt_first_close() {
    const MinimisePlace where = minimise_place();
    auto pressed = platform::message_box(
        "关闭窗口",
        text::format("关闭窗口时可以最小化到{}，也可以退出应用。之后可以在「设置 → 通用 → "
                     "关闭窗口」里修改。",
                     where.place),
        std::string(kQuitLabel), std::string(where.label), main_window());
    if (pressed == kQuitLabel)
        return CloseAnswer::quit;
    if (pressed == where.label)
        return CloseAnswer::minimize;
    return CloseAnswer::dismissed;
}

void perform_close(bool quit) {
    if (quit)
        return window::quit();
    put_away_main();
}

void quit() {
    platform::post_main(quit_on_main);
}

bool handle_close_request() {
    if (close_hint_pending()) {
        if (CLOSE_PROMPT_BUSY.exchange(true))
            return true;  // the question is already under way
        try {
            // Asked from a task posted by another thread, so the close event is done first.
            std::thread([] {
                pthread_setname_np(pthread_self(), "harbex-close-hint");
                platform::post_main(first_close_task);
            }).detach();
        } catch (const std::system_error&) {
            CLOSE_PROMPT_BUSY.store(false);
        }
        return true;
    }
    if (close_action())
        quit();  // the window stays until the process ends
    else
        put_away_main();
    return true;
}

}  // namespace harbex_desktop::window
