// Commands that read and save small settings and the drive's state; each is one call into the
// module that owns the setting.

#include "core/drive_namespace.hpp"
#include "shell/autostart.hpp"
#include "shell/commands.hpp"
#include "shell/window.hpp"
#include "sync/mount.hpp"

namespace harbex_desktop::commands {
namespace {

constexpr std::uint64_t kCacheLimit = 21474836480ull;  // 20 GiB

Answer done(const Status& status) {
    if (!status)
        return fail(status.error());
    return json(nullptr);
}

}  // namespace

void add_settings_bodies(Bodies& bodies) {
    bodies["shell_local_capabilities"].plain = [](const Args&, const Context&) -> Answer {
        return json{{"can_mount", mount::current_status(0, kCacheLimit).can_mount}};
    };
    bodies["shell_mount_status"].plain = [](const Args&, const Context&) -> Answer {
        return json(mount::current_status(0, 0).to_json());
    };
    bodies["shell_close_action"].plain = [](const Args&, const Context&) -> Answer {
        return json(window::close_action() ? "quit" : "minimize");
    };
    bodies["shell_set_close_action"].plain = [](const Args& a, const Context&) {
        return done(window::set_close_action(a.text("action")));
    };
    bodies["shell_autostart"].plain = [](const Args&, const Context&) -> Answer {
        return json(autostart::enabled());
    };
    bodies["shell_explorer_shell"].plain = [](const Args&, const Context&) -> Answer {
        const auto s = drive_namespace::explorer_shell();
        json view;
        view["sidebar"] = s.sidebar;
        view["drives"] = s.drives;
        view["menu"] = s.menu;
        return view;
    };
    bodies["shell_set_explorer_shell"].plain = [](const Args& a, const Context&) {
        return done(drive_namespace::save_explorer_shell(a.flag("sidebar"), a.flag("drives"),
                                                         a.flag("menu")));
    };
    bodies["shell_take_nav"].plain = [](const Args&, const Context& c) -> Answer {
        auto nav = c.state->take_nav();
        if (!nav)
            return json(nullptr);
        json view;
        view["cmd"] = nav->cmd;
        view["node_id"] = nav->node_id;
        return view;
    };
}

}  // namespace harbex_desktop::commands
