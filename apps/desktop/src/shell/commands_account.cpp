// Account commands: the shell holds the session; the page hands it credentials and gets
// {"ok": true} or the ready-to-show failure text.

#include "core/session.hpp"
#include "core/text.hpp"
#include "core/upstream.hpp"
#include "shell/commands.hpp"

namespace harbex_desktop::commands {
namespace {

Answer shell_ok(const Status& done) {
    if (!done)
        return fail(done.error());
    return json{{"ok", true}};
}

}  // namespace

void add_account_bodies(Bodies& bodies) {
    bodies["shell_login"].async = [](const Args& a, const Context& c, Reply reply) {
        reply(shell_ok(upstream::login(*c.state, a.text("email"), a.text("password"))));
    };
    bodies["shell_register"].async = [](const Args& a, const Context& c, Reply reply) {
        reply(shell_ok(upstream::register_account(*c.state, a.register_body())));
    };
    bodies["shell_change_password"].async = [](const Args& a, const Context& c, Reply reply) {
        reply(shell_ok(upstream::change_password(*c.state, a.password_body())));
    };
    bodies["shell_logout"].async = [](const Args&, const Context& c, Reply reply) {
        upstream::logout(*c.state);
        reply(shell_ok({}));
    };
    bodies["shell_saved_login"].plain = [](const Args&, const Context& c) -> Answer {
        auto saved = session::load_login(c.state->config.bundle_id);
        json view;
        view["email"] = saved ? saved->email : "";
        view["password"] = saved ? saved->password : "";
        return view;
    };
    bodies["shell_remember_login"].plain = [](const Args& a, const Context& c) -> Answer {
        return shell_ok(session::save_login(c.state->config.bundle_id, text::trim(a.text("email")),
                                            a.text("password")));
    };
}

}  // namespace harbex_desktop::commands
