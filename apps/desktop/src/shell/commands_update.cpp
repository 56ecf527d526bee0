// Updater commands: the tenant for release checks, the release check and the install.

#include "shell/commands.hpp"

namespace harbex_desktop::commands {

void add_update_bodies(Bodies& bodies) {
    bodies["shell_remember_tenant"].plain = [](const Args&, const Context&) {
        return not_available("shell_remember_tenant");
    };
    for (const char* name : {"shell_check_update", "shell_install_update"}) {
        bodies[name].async = [name](const Args&, const Context&, Reply reply) {
            reply(not_available(name));
        };
    }
}

}  // namespace harbex_desktop::commands
