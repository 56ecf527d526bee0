#pragma once
// The one dispatcher of the page's shell commands: admission, name lookup, argument reading
// and the body, answered exactly once with a JSON value or a ready-to-show error text.
//
// Plain commands run inside `dispatch` on the main thread and have answered when it returns;
// asynchronous ones run on the shared runtime and answer from there.

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/state.hpp"
#include "shell/acl.hpp"
#include "shell/app_context.hpp"
#include "shell/command_table.hpp"
#include "shell/ipc_args.hpp"

namespace harbex_desktop::commands {

using json = nlohmann::ordered_json;

// A command's answer: its JSON result, or the text the page shows.
using Answer = Result<json>;

// Delivers the answer of one invocation. Callable from any thread; only the first call counts.
using Reply = std::function<void(Answer)>;

// What every body may use besides the page's arguments. The window is reached through the
// functions of shell/window.hpp.
struct Context {
    std::shared_ptr<state::ShellState> state;
};

using PlainBody = std::function<Answer(const Args&, const Context&)>;
// A plain command whose answer comes later: runs inside the dispatch on the main thread, never
// waits there, and answers through `reply` once its platform call (the clipboard, the
// credential store) is done.
using DeferredBody = std::function<void(const Args&, const Context&, Reply)>;
// Runs on a worker of the shared runtime; may block, or hand `reply` on to work of its own.
using AsyncBody = std::function<void(const Args&, const Context&, Reply)>;

struct Body {
    PlainBody plain;  // a plain command has `plain` or `deferred`
    DeferredBody deferred;
    AsyncBody async;
    // An asynchronous body whose invocations run one after another in the order the page made
    // them, so that the newest call of a setting is the one that stays.
    bool in_call_order = false;
};

using Bodies = std::map<std::string, Body, std::less<>>;

// The bodies, one group per file (commands_<group>.cpp).
void add_account_bodies(Bodies& bodies);   // commands_account.cpp
void add_local_bodies(Bodies& bodies);     // commands_local.cpp
void add_settings_bodies(Bodies& bodies);  // commands_settings.cpp
void add_sync_bodies(Bodies& bodies);      // commands_sync.cpp
void add_window_bodies(Bodies& bodies);    // commands_window.cpp
void add_update_bodies(Bodies& bodies);    // commands_update.cpp

// Every body of the shell.
Bodies all_bodies();

// Writes one small settings file off the window's thread (each write ends with an fsync); of the
// values of one `setting` that wait, only the newest is written, and each call gets its outcome.
void write_setting(const std::string& setting, std::function<Status()> write, Reply reply);

class Dispatcher {
  public:
    // Checks that every command of the table has exactly one body of its kind.
    static Result<std::shared_ptr<Dispatcher>> create(std::vector<CommandSpec> table, Acl acl,
                                                      Bodies bodies, Context context);

    void dispatch(const Caller& caller, std::string_view name, const json& args, Reply reply) const;

    const std::vector<CommandSpec>& table() const { return table_; }

    // Registers the shared state that the bodies reach (the setup step, before any window).
    void manage(std::shared_ptr<state::ShellState> state) { context_.state = std::move(state); }

  private:
    Dispatcher(std::vector<CommandSpec> table, Acl acl, Bodies bodies, Context context);

    std::vector<CommandSpec> table_;
    Acl acl_;
    Bodies bodies_;
    Context context_;
    // Per command run in call order: hands a task to that command's own queue on the runtime.
    std::map<std::string, std::function<void(std::function<void()>)>, std::less<>> in_order_;
};

// The dispatcher over the context's table and capability, with every body of the shell.
Result<std::shared_ptr<Dispatcher>> handler(const app_context::AppContext& context);

// A body whose work belongs to a part of the shell that is not in this build yet.
Answer not_available(std::string_view command);

}  // namespace harbex_desktop::commands
