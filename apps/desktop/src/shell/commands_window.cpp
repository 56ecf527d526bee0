// Window and small-setting commands: show, window actions, product name, version, the
// autostart switch and notifications asked for by the page.

#include "core/product.hpp"
#include "core/text.hpp"
#include "platform/gui/app.hpp"
#include "platform/gui/webview.hpp"
#include "shell/commands.hpp"
#include "shell/os_notice.hpp"
#include "shell/window.hpp"
#include "update/release_check.hpp"

namespace harbex_desktop::commands {
namespace {

Answer null_answer() {
    return json(nullptr);
}

Answer window_action(const std::string& action) {
    platform::WebWindow* main = window::main_window();
    if (!main)
        return fail("窗口不存在");
    if (action == "close") {
        main->request_close();  // handled like the window's own close button
    } else if (action == "minimize") {
        main->iconify();
    } else if (action == "toggle-maximize") {
        main->set_maximized(!main->maximized());
    } else {
        return fail("未知窗口操作");
    }
    return null_answer();
}

}  // namespace

void add_window_bodies(Bodies& bodies) {
    bodies["shell_show"].plain = [](const Args&, const Context&) {
        window::show_main();
        return null_answer();
    };
    bodies["shell_window_action"].plain = [](const Args& args, const Context&) {
        return window_action(args.text("action"));
    };
    // Saved on the settings lane like the other small settings; the window takes the new
    // title on its own thread once the file holds it.
    bodies["shell_set_product_name"].deferred = [](const Args& args, const Context&, Reply reply) {
        write_setting(
            "product name",
            [name = args.text("name")]() -> Status {
                auto saved = product::save(name);
                if (!saved)
                    return fail(saved.error());
                platform::post_main([title = *saved] { window::retitle(title); });
                return {};
            },
            std::move(reply));
    };
    bodies["shell_app_version"].plain = [](const Args&, const Context&) -> Answer {
        return json(update::current_text());
    };
    bodies["shell_set_autostart"].plain = [](const Args&, const Context&) -> Answer {
        return fail("只有 Windows 会开机启动");
    };
    bodies["shell_notify"].plain = [](const Args& args, const Context&) -> Answer {
        std::string body = text::trim(args.text("body"));
        if (body.empty())
            return fail("没有通知内容");
        os_notice::sync_failed(body);
        return null_answer();
    };
}

}  // namespace harbex_desktop::commands
