// Updater commands: the tenant for release checks, the release check and the install.

#include "platform/gui/app.hpp"
#include "shell/commands.hpp"
#include "shell/window.hpp"
#include "update/update.hpp"

namespace harbex_desktop::commands {

void add_update_bodies(Bodies& bodies) {
    bodies["shell_remember_tenant"].deferred = [](const Args& args, const Context&, Reply reply) {
        write_setting(
            "tenant", [tenant = args.text("tenantId")] { return update::remember_tenant(tenant); },
            std::move(reply));
    };
    bodies["shell_check_update"].async = [](const Args&, const Context& context, Reply reply) {
        auto checked = update::check(*context.state);
        if (!checked)
            return reply(fail(checked.error()));
        reply(json(update::to_json(*checked)));
    };
    bodies["shell_install_update"].async = [](const Args&, const Context& context, Reply reply) {
        // Progress events reach the page from the main loop; the hand-over ends the process.
        auto emit = [](const nlohmann::ordered_json& payload) {
            platform::post_main(
                [payload] { window::emit(std::string(update::kProgressEvent), payload); });
        };
        auto exit = [](int code) { platform::exit_app(code); };
        auto installed = update::install(context.state, emit, exit);
        if (!installed)
            return reply(fail(installed.error()));
        reply(json(*installed));
    };
}

}  // namespace harbex_desktop::commands
