// Window and small-setting commands whose bodies belong to the window-and-settings work
// (show, window actions, product name, version, autostart switch, notifications).

#include "shell/commands.hpp"

namespace harbex_desktop::commands {

void add_window_bodies(Bodies& bodies) {
    for (const char* name : {"shell_show", "shell_window_action", "shell_set_product_name",
                             "shell_app_version", "shell_set_autostart", "shell_notify"}) {
        bodies[name].plain = [name](const Args&, const Context&) { return not_available(name); };
    }
}

}  // namespace harbex_desktop::commands
