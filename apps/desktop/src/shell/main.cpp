// The process entry and the setup step: the order in which the shell comes up.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "core/device.hpp"
#include "core/files.hpp"
#include "core/product.hpp"
#include "core/runtime.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "gateway/proxy.hpp"
#include "platform/gui/app.hpp"
#include "platform/gui/webview.hpp"
#include "platform/sys/listener.hpp"
#include "platform/sys/notifications.hpp"
#include "shell/app_context.hpp"
#include "shell/commands.hpp"
#include "shell/embedded_web.hpp"
#include "shell/os_notice.hpp"
#include "shell/tray.hpp"
#include "shell/uninstall.hpp"
#include "shell/window.hpp"
#include "sync/conflicts.hpp"
#include "sync/local_sync.hpp"
#include "sync/mount.hpp"
#include "tools/web_assets.hpp"
#include "update/update.hpp"

namespace harbex_desktop {
namespace {

void line(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

// A write cut short by a kill leaves its temporary file beside the state file it was to
// replace. Run once the port is held, so no other instance of the shell is writing.
void remove_interrupted_writes() {
    std::set<std::filesystem::path> folders{device::data_dir(), product::state_dir()};
    if (auto book = conflicts::data_dir())
        folders.insert(*book);
    if (auto ledger = local_sync::ledger_file())
        folders.insert(ledger->parent_path());
    for (const auto& folder : folders)
        (void)files::remove_interrupted_writes(folder);
}

std::optional<platform::Listener> bind_or_report(std::string_view address, std::uint16_t port) {
    auto bound = platform::Listener::bind(std::string(address), port);
    if (!bound) {
        const std::string where = std::string(address) + ":" + std::to_string(port);
        line(
            text::format("本地端口 {} 被占用：{}。请先退出已经打开的云盘。", where, bound.error()));
        return std::nullopt;
    }
    return std::move(*bound);
}

Status setup(platform::Listener& listener, platform::Listener& documents,
             std::shared_ptr<commands::Dispatcher> dispatcher, window::Options window_options) {
    auto configuration = config::Config::from_env();
    if (configuration.tls_insecure)
        line("警告：HARBEX_TLS_INSECURE 已开启，桌面壳不校验云端连接的 TLS 证书");
    // The window's page process is the slowest part to start, so it starts first. Its page
    // cannot load before the gateway serves (the bound port holds its connection until then),
    // and the gateway serves only once the state below is open.
    if (auto shown = window::open(state::ShellState::user_agent_for(configuration), dispatcher,
                                  window_options);
        !shown)
        return shown;
    auto opened = state::ShellState::open(configuration, window::web_root());
    if (!opened)
        return fail(opened.error());
    std::shared_ptr<state::ShellState> state = *opened;
    window::use_state(state);
    mount::set_notice_hooks({[](const std::string& text) { os_notice::sync_failed(text); },
                             [] { os_notice::release_sync_keys(); }});
    mount::attach(state);
    dispatcher->manage(state);
    // Without a resource folder the shell serves the web build compiled into it, unless a
    // developer points it at a dev server explicitly.
    std::unique_ptr<proxy::WebFiles> web_files;
    if (!state->web_root && web_assets::embedded() && !config::env_text("HARBEX_WEB_DEV"))
        web_files = std::make_unique<window::EmbeddedWebFiles>();
    if (auto served =
            proxy::serve(std::move(listener), std::move(documents), state, std::move(web_files));
        !served) {
        line(served.error());
        platform::exit_app(2);
    }
    window::TrayHooks hooks;
    hooks.show_main = window::show_main;
    hooks.emit = [](const std::string& event, const nlohmann::json& payload) {
        window::emit(event, payload);
    };
    hooks.exit = [](int code) {
        if (code == 0)
            window::quit();  // the page's close steps first
        else
            platform::exit_app(code);
    };
    if (auto tray = window::attach(state, std::move(hooks)); !tray)
        line(text::format("托盘未启用: {}", tray.error()));
    platform::on_notice_clicked(window::show_main);
    runtime::spawn([state] { os_notice::start(state); });
    line(mount::current_status(0, 0).summary());
    line(text::format("桌面壳已打开 http://127.0.0.1:{}/harbex/ ，接口 {}",
                      std::to_string(proxy::kPort), state->config.api_origin));
    return {};
}

}  // namespace
}  // namespace harbex_desktop

int main(int argc, char** argv) {
    using namespace harbex_desktop;
    platform::prepare_page_engine();
    std::vector<std::string> arguments(argv, argv + argc);
    if (uninstall::cleanup_requested(arguments))
        return 0;

    update::cleanup_downloads();

    // Both ports are held before anything can load: the app's is the single-instance guard, the
    // document server's origin is bound beside it on a loopback address of its own.
    auto listener = bind_or_report(proxy::kAddress, proxy::kPort);
    if (!listener)
        return 2;
    auto documents = bind_or_report(proxy::kDocumentAddress, proxy::kDocumentPort);
    if (!documents)
        return 2;
    remove_interrupted_writes();

    auto context = app_context::generate_on_own_thread();
    if (!context) {
        line("无法生成应用上下文: " + context.error());
        return 101;
    }
    auto dispatcher = commands::handler(*context);
    if (!dispatcher) {
        line(dispatcher.error());
        return 2;
    }
    if (auto gui = platform::init_gui(); !gui) {
        line(gui.error());
        return 2;
    }
    // A logout or a shutdown ends the shell as 退出 does: open editors save first, within the
    // quit's own bound.
    platform::on_end_signals(window::quit);
    window::Options window_options;
    window_options.automation =
        std::find(arguments.begin(), arguments.end(), "--automation") != arguments.end();
    platform::run_main_loop([&listener, &documents, dispatcher = *dispatcher, window_options] {
        return setup(*listener, *documents, dispatcher, window_options);
    });
}
