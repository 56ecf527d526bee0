/*
 * Joins the command table to the functions that carry the commands out, and runs one of them per
 * call. Dispatcher::create refuses a table and a set of bodies that do not match, and dispatch
 * relies on that when it looks a body up. A call passes the caller check, the table lookup and the
 * grant check, then runs in place if plain, or else goes to the command's own queue or the shared
 * runtime. One reply wrapper goes along the whole way, so refusals, results and exceptions all
 * come out through it.
 */
#include "shell/commands.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <exception>

#include "core/runtime.hpp"
#include "core/text.hpp"

namespace harbex_desktop::commands {
namespace {

// The first answer wins; later ones (a body answering twice) are dropped.
Reply once(Reply reply) {
    // std::function is copyable, so the flag sits behind a shared_ptr that all copies of the reply
    // use; the atomic exchange lets just one of two racing threads through.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [answered, reply = std::move(reply)](Answer answer) {
        if (!answered->exchange(true))
            reply(std::move(answer));
    };
}

// A body that throws still answers; the page gets the general failure text.
template <class Fn>
void guarded(const Reply& reply, Fn&& fn) {
    // If the body had answered before it threw, this second answer is dropped by once(). Only what
    // fn does before it returns is covered; work it hands on must answer for its own failures.
    try {
        fn();
    } catch (const std::exception&) {
        reply(fail("操作失败"));
    }
}

}  // namespace

Dispatcher::Dispatcher(std::vector<CommandSpec> table, Acl acl, Bodies bodies, Context context)
    : table_(std::move(table)),
      acl_(std::move(acl)),
      bodies_(std::move(bodies)),
      context_(std::move(context)) {
    // Reads the member, because the parameter has already been moved from.
    for (const auto& [name, body] : bodies_) {
        if (!body.in_call_order)
            continue;
        // A strand runs its tasks one at a time, in the order they were posted (by dispatch,
        // on the main thread, in the page's order).
        auto strand = std::make_shared<boost::asio::strand<boost::asio::any_io_executor>>(
            boost::asio::make_strand(runtime::executor()));
        // Each such command has its own strand, so a slow one does not hold up the others. The
        // order covers the body's own run, not work it passes elsewhere.
        in_order_[name] = [strand](std::function<void()> task) {
            boost::asio::post(*strand, std::move(task));
        };
    }
}

Result<std::shared_ptr<Dispatcher>> Dispatcher::create(std::vector<CommandSpec> table, Acl acl,
                                                       Bodies bodies, Context context) {
    for (const auto& spec : table) {
        auto it = bodies.find(spec.name);
        if (it == bodies.end())
            return fail("no body for command " + spec.name);
        const bool plain = spec.kind == Kind::plain;
        const Body& body = it->second;
        const int plain_bodies = (body.plain ? 1 : 0) + (body.deferred ? 1 : 0);
        // A plain command needs exactly one of plain and deferred and no async; an async command
        // needs async alone. An async command that also sets deferred counts 1 where 0 is required
        // and is refused.
        if ((plain ? plain_bodies != 1 : plain_bodies != 0) ||
            plain == static_cast<bool>(body.async))
            return fail("body of the wrong kind for command " + spec.name);
    }
    // Every table name was found above, so with unique names, which parse_table ensures, a
    // differing size can only mean an extra body.
    if (bodies.size() != table.size())
        return fail("a body without a command in the table");
    // The constructor is private, which std::make_shared could not call.
    return std::shared_ptr<Dispatcher>(
        new Dispatcher(std::move(table), std::move(acl), std::move(bodies), std::move(context)));
}

void Dispatcher::dispatch(const Caller& caller, std::string_view name, const json& args,
                          Reply raw_reply) const {
    Reply reply = once(std::move(raw_reply));
    // An unadmitted caller, an unknown command and one without a grant get the same wording, so
    // the answer does not tell which check refused.
    if (!acl_.admits(caller))
        return reply(fail(text::format("Command {} not allowed by ACL", echoed(name))));
    auto spec =
        std::find_if(table_.begin(), table_.end(), [&](const auto& s) { return s.name == name; });
    if (spec == table_.end())
        return reply(fail(text::format("Command {} not allowed by ACL", echoed(name))));
    if (!acl_.grants(name))
        return reply(fail(text::format("Command {} not allowed by ACL", name)));
    // Cannot miss: create has found a body for every name in the table.
    const Body& body = bodies_.find(name)->second;

    if (spec->kind == Kind::plain) {
        guarded(reply, [&] {
            auto read = read_args(*spec, args);
            if (!read)
                return reply(fail(read.error()));
            if (body.deferred)
                return body.deferred(*read, context_, reply);
            reply(body.plain(*read, context_));
        });
        return;
    }
    // The task outlives this call, so it holds copies of the spec, arguments and context. A state
    // registered through manage() after this point does not reach it.
    auto task = [spec = *spec, run = body.async, context = context_, args, reply] {
        guarded(reply, [&] {
            auto read = read_args(spec, args);
            if (!read)
                return reply(fail(read.error()));
            run(*read, context, reply);
        });
    };
    if (auto queue = in_order_.find(name); queue != in_order_.end())
        return queue->second(std::move(task));
    runtime::spawn(std::move(task));
}

Bodies all_bodies() {
    Bodies bodies;
    add_account_bodies(bodies);
    add_local_bodies(bodies);
    add_settings_bodies(bodies);
    add_sync_bodies(bodies);
    add_window_bodies(bodies);
    add_update_bodies(bodies);
    return bodies;
}

// The context starts with a null state; manage() has to supply it before any command whose body
// dereferences it is dispatched.
Result<std::shared_ptr<Dispatcher>> handler(const app_context::AppContext& context) {
    return Dispatcher::create(context.commands, context.acl, all_bodies(), Context{});
}

Answer not_available(std::string_view command) {
    return fail(text::format("这项功能还没有接入桌面壳：{}", command));
}

}  // namespace harbex_desktop::commands
