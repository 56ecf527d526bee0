// Commands that read and save small settings and the drive's state; each is one call into the
// module that owns the setting.

#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "core/drive_namespace.hpp"
#include "shell/autostart.hpp"
#include "shell/commands.hpp"
#include "shell/window.hpp"
#include "shell/work_lane.hpp"
#include "sync/mount.hpp"

namespace harbex_desktop::commands {
namespace {

constexpr std::uint64_t kCacheLimit = 21474836480ull;  // 20 GiB

Answer done(const Status& status) {
    if (!status)
        return fail(status.error());
    return json(nullptr);
}

// Each settings file is replaced with an fsync, which on the window's thread froze it for a
// burst of changes. The writes run on a lane of their own; of the values of one setting that
// wait there only the newest is written, and every call it stood in for gets that outcome, so
// the file ends as the last call said.
class SettingWrites {
  public:
    void write(const std::string& setting, std::function<Status()> write, Reply reply) {
        bool first;
        {
            std::lock_guard lock(mutex_);
            Waiting& waiting = waiting_[setting];
            first = waiting.replies.empty();
            waiting.write = std::move(write);
            waiting.replies.push_back(std::move(reply));
        }
        if (first && !lane_.post([this, setting] { run(setting); }))
            answer(take(setting), fail("操作失败"));
    }

  private:
    struct Waiting {
        std::function<Status()> write;
        std::vector<Reply> replies;
    };

    Waiting take(const std::string& setting) {
        std::lock_guard lock(mutex_);
        auto node = waiting_.extract(setting);
        return node ? std::move(node.mapped()) : Waiting{};
    }

    static void answer(const Waiting& waiting, const Answer& outcome) {
        for (const auto& reply : waiting.replies)
            reply(outcome);
    }

    void run(const std::string& setting) {
        Waiting waiting = take(setting);
        Answer outcome = fail("操作失败");
        try {
            outcome = done(waiting.write());
        } catch (const std::exception&) {
        }
        answer(waiting, outcome);
    }

    std::mutex mutex_;
    std::map<std::string, Waiting> waiting_;
    // One task per setting waits at most; the bound only guards against a broken caller.
    shell::WorkLane lane_{"harbex-settings", 64};
};

SettingWrites& setting_writes() {
    static auto* writes = new SettingWrites;
    return *writes;  // never destroyed: a write may still be on its way at exit
}

}  // namespace

void write_setting(const std::string& setting, std::function<Status()> write, Reply reply) {
    setting_writes().write(setting, std::move(write), std::move(reply));
}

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
    bodies["shell_set_close_action"].deferred = [](const Args& a, const Context&, Reply reply) {
        write_setting(
            "close action",
            [action = a.text("action")] { return window::set_close_action(action); },
            std::move(reply));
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
    bodies["shell_set_explorer_shell"].deferred = [](const Args& a, const Context&, Reply reply) {
        write_setting(
            "explorer shell",
            [sidebar = a.flag("sidebar"), drives = a.flag("drives"), menu = a.flag("menu")] {
                return drive_namespace::save_explorer_shell(sidebar, drives, menu);
            },
            std::move(reply));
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
