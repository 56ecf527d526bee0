// Account commands: the shell holds the session; the page hands it credentials and gets
// {"ok": true} or the ready-to-show failure text.

#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "core/product.hpp"
#include "core/session.hpp"
#include "core/text.hpp"
#include "core/upstream.hpp"
#include "shell/commands.hpp"
#include "shell/os_notice.hpp"
#include "shell/work_lane.hpp"

namespace harbex_desktop::commands {
namespace {

Answer shell_ok(const Status& done) {
    if (!done)
        return fail(done.error());
    return json{{"ok", true}};
}

// A sign-in whose session the system's store could not keep still signs the user in, for this
// run; they are told, in the answer and by a notice, that it will not be remembered.
Answer signed_in_answer(const Result<upstream::SignedIn>& done) {
    if (!done)
        return fail(done.error());
    json answer{{"ok", true}};
    if (done->unsaved) {
        std::string notice =
            text::format("登录没有存入系统安全存储，下次启动需要重新登录（{}）", *done->unsaved);
        os_notice::show_once({"session:unsaved", product::current(), notice});
        answer["notice"] = std::move(notice);
    }
    return answer;
}

// The remembered login's calls into the credential store wait on D-Bus (and on an unlock
// prompt), so they run on a lane of their own, never on the window's thread.
constexpr std::size_t kWaitingKeychainCalls = 32;
constexpr std::string_view kKeychainBusy = "系统安全存储正忙，请稍后再试";

shell::WorkLane& keychain_lane() {
    static auto* lane = new shell::WorkLane("harbex-keychain", kWaitingKeychainCalls);
    return *lane;  // never destroyed: a call may still be on its way at exit
}

void on_keychain_lane(Reply reply, std::function<Answer()> call) {
    auto answered = [reply, call = std::move(call)] {
        try {
            reply(call());
        } catch (const std::exception&) {
            reply(fail("操作失败"));  // still answered exactly once
        }
    };
    if (!keychain_lane().post(std::move(answered)))
        reply(fail(std::string(kKeychainBusy)));
}

// The remembered login; once the store answers, a session it kept unread at start (it was
// locked then) is restored too, and "signed_in" says so.
Answer read_saved_login(state::ShellState& state) {
    auto found = session::find_login(state.config.bundle_id);
    if (!found)
        return fail(found.error());
    const auto& saved = *found;
    json view;
    view["email"] = saved ? saved->email : "";
    view["password"] = saved ? saved->password : "";
    if (state.restore_unread_session())
        view["signed_in"] = true;
    return view;
}

// Every savedLogin that comes while one read of the remembered login waits or runs gets that
// read's answer, so a burst costs one call into the store and refuses none. A read asked for
// after a write was queued starts afresh and sees what the write left. Once a read found the
// store locked (the user left its unlock prompt unanswered), later reads say so at once
// instead of asking again: only the user's own sign-in or a write asks once more.
class SavedLoginReads {
  public:
    void read(std::shared_ptr<state::ShellState> state, Reply reply) {
        std::shared_ptr<Group> group;
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            if (declined_) {
                reply(fail(std::string(session::kKeyringLocked)));
                return;
            }
            if (!open_) {
                open_ = std::make_shared<Group>();
                first = true;
            }
            open_->replies.push_back(std::move(reply));
            group = open_;
        }
        if (!first)
            return;
        auto run = [this, group, state] {
            Answer outcome = fail("操作失败");
            try {
                outcome = read_saved_login(*state);
            } catch (const std::exception&) {
            }
            answer(group, outcome);
        };
        if (!keychain_lane().post(std::move(run)))
            answer(group, fail(std::string(kKeychainBusy)));
    }

    // A write of the remembered login is queued, or the user signs in: later reads must not
    // share an earlier one, and may ask to unlock the store again.
    void close() {
        std::lock_guard lock(mutex_);
        open_.reset();
        declined_ = false;
    }

  private:
    struct Group {
        std::vector<Reply> replies;
    };

    void answer(const std::shared_ptr<Group>& group, const Answer& outcome) {
        std::vector<Reply> replies;
        {
            std::lock_guard lock(mutex_);
            if (open_ == group)
                open_.reset();
            if (!outcome && outcome.error() == session::kKeyringLocked)
                declined_ = true;
            replies = std::move(group->replies);
        }
        for (const auto& reply : replies)
            reply(outcome);
    }

    std::mutex mutex_;
    std::shared_ptr<Group> open_;  // the read that callers may still join
    bool declined_ = false;        // the last read found the store locked
};

SavedLoginReads& saved_login_reads() {
    static auto* reads = new SavedLoginReads;
    return *reads;  // never destroyed, like the lane it posts to
}

}  // namespace

void add_account_bodies(Bodies& bodies) {
    bodies["shell_login"].async = [](const Args& a, const Context& c, Reply reply) {
        saved_login_reads().close();  // the user acts: the store may ask to be unlocked again
        reply(signed_in_answer(upstream::login(*c.state, a.text("email"), a.text("password"))));
    };
    bodies["shell_register"].async = [](const Args& a, const Context& c, Reply reply) {
        reply(signed_in_answer(upstream::register_account(*c.state, a.register_body())));
    };
    bodies["shell_change_password"].async = [](const Args& a, const Context& c, Reply reply) {
        reply(shell_ok(upstream::change_password(*c.state, a.password_body())));
    };
    bodies["shell_logout"].async = [](const Args&, const Context& c, Reply reply) {
        upstream::logout(*c.state);
        reply(shell_ok({}));
    };
    bodies["shell_saved_login"].deferred = [](const Args&, const Context& c, Reply reply) {
        saved_login_reads().read(c.state, std::move(reply));
    };
    bodies["shell_remember_login"].deferred = [](const Args& a, const Context& c, Reply reply) {
        saved_login_reads().close();
        on_keychain_lane(std::move(reply),
                         [service = c.state->config.bundle_id, email = text::trim(a.text("email")),
                          password = a.text("password")] {
                             return shell_ok(session::save_login(service, email, password));
                         });
    };
}

}  // namespace harbex_desktop::commands
