// Local-file commands: native pickers, the drop, the clipboard, the sync folder in the file
// manager and queued explorer uploads.

#include "shell/commands_local.hpp"

#include <boost/asio/steady_timer.hpp>
#include <chrono>

#include "core/drive_namespace.hpp"
#include "core/product.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "platform/gui/app.hpp"
#include "platform/gui/dialogs.hpp"
#include "platform/sys/process.hpp"
#include "shell/window.hpp"
#include "sync/mount.hpp"

namespace harbex_desktop::commands {
namespace {

// With the 15 ms of runtime_pause this adds up to about 300 ms of waiting.
constexpr int kDropLooks = 20;

// Starts as an array so that no entries give [] and not null.
json entries_json(const std::vector<local_files::ShellEntry>& entries) {
    json out = json::array();
    for (const auto& e : entries)
        out.push_back(e);
    return out;
}

Answer imported(state::ShellState& state, const std::vector<std::filesystem::path>& paths) {
    auto entries = state.import_paths(paths);
    if (!entries)
        return fail(entries.error());
    return entries_json(*entries);
}

// The picker runs on the main thread; the walk of the chosen items on the shared runtime.
void pick(platform::PickKind kind, const char* title, const Context& c, Reply reply) {
    // The title is captured as a bare pointer and read later on the main thread, so it must
    // outlive this call, as string literals do.
    platform::post_main([kind, title, state = c.state, reply] {
        const bool shown = platform::pick(
            kind, title, window::main_window(),
            [state, reply](std::optional<std::vector<std::filesystem::path>> chosen) {
                // No choice is answered with an empty list, not as a failure.
                if (!chosen)
                    return reply(json::array());
                runtime::spawn(
                    [state, reply, paths = std::move(*chosen)] { reply(imported(*state, paths)); });
            });
        if (!shown)
            reply(fail(std::string(kChooserOpen)));
    });
}

// Looks 0 to 19 go on only if a drop is pending; look 20 takes whatever is there, so the page gets
// an answer even without a drop. Each further look is a callback of the pause, so no worker is
// blocked in between.
void look_for_drop(std::shared_ptr<state::ShellState> state, Pause pause, Reply reply, int looks) {
    if (looks >= kDropLooks || state->drop_pending()) {
        auto entries = state->consume_drop();
        if (!entries)
            return reply(fail(entries.error()));
        return reply(entries_json(*entries));
    }
    pause([state, pause, reply, looks] { look_for_drop(state, pause, reply, looks + 1); });
}

// A Linux path may hold any bytes, while nlohmann's dump throws by default on text that is not
// valid UTF-8, hence the lossy conversion.
std::string path_text(const std::filesystem::path& p) {
    return text::lossy_utf8(p.native());
}

Answer open_in_file_manager() {
    const auto status = mount::current_status(0, 0);
    if (!status.can_mount)
        return fail("这台电脑还不能在资源管理器中使用云盘");
    if (!status.connected)
        return fail("同步文件夹还没连上");
    // The error_code overload returns false instead of throwing, so a folder that cannot be
    // examined gets the same answer as a missing one.
    std::error_code ec;
    if (!std::filesystem::exists(status.root_path, ec))
        return fail("同步文件夹还不存在");
    auto opened =
        platform::spawn({"xdg-open", status.root_path}, {.new_process_group = true, .wait = true});
    // No value means xdg-open could not be started; a value is its exit code, checked next.
    if (!opened)
        return fail(text::format("无法打开访达: {}", "xdg-open 无法启动"));
    if (*opened != 0)
        return fail("无法打开访达");
    return json(nullptr);
}

}  // namespace

Pause runtime_pause() {
    return [](std::function<void()> next) {
        auto timer = std::make_shared<boost::asio::steady_timer>(runtime::executor(),
                                                                 std::chrono::milliseconds(15));
        // The handler owns the timer, whose destruction would cancel the wait. The error code is
        // ignored so that next also runs after a cancelled wait and the pending reply is not lost.
        timer->async_wait(
            [timer, next = std::move(next)](const boost::system::error_code&) { next(); });
    };
}

void take_drop(std::shared_ptr<state::ShellState> state, Pause pause, Reply reply) {
    look_for_drop(std::move(state), std::move(pause), std::move(reply), 0);
}

// Taking the batch removes it from the state, so each way out decides its fate: a failed import
// stages it again for a later call, while an import without entries drops it and answers null.
Answer take_explorer_upload(state::ShellState& state) {
    auto batch = state.take_explorer_paths();
    if (!batch)
        return json(nullptr);
    // Lists the paths as they were queued, whereas "entries" holds what the import made of them.
    json sources = json::array();
    for (const auto& p : batch->paths)
        sources.push_back(path_text(p));
    auto entries = state.import_paths(batch->paths);
    if (!entries) {
        state.stage_upload(batch->target, batch->paths, batch->overwrite);
        return fail(entries.error());
    }
    if (entries->empty())
        return json(nullptr);
    const bool choose = batch->target == state::kPickTarget;
    const std::string root = path_text(product::sync_folder());
    // A pick target or a blank one, such as "  ", falls back to the sync folder itself; the pick
    // case is also told to the page through "choose".
    const std::string target = choose || text::trim(batch->target).empty() ? root : batch->target;
    const auto place = drive_namespace::upload_target(root, target);
    json upload;
    upload["parentId"] = place.parent_id;
    upload["parentName"] = place.parent_name;
    upload["relative"] = place.relative;
    upload["entries"] = entries_json(*entries);
    upload["sources"] = std::move(sources);
    upload["overwrite"] = batch->overwrite;
    upload["choose"] = choose;
    return upload;
}

// The kind chosen for each body must match its row in the table, or Dispatcher::create fails.
void add_local_bodies(Bodies& bodies) {
    bodies["shell_pick_files"].async = [](const Args&, const Context& c, Reply reply) {
        pick(platform::PickKind::files, "选择文件", c, std::move(reply));
    };
    bodies["shell_pick_folder"].async = [](const Args&, const Context& c, Reply reply) {
        pick(platform::PickKind::folder, "选择文件夹", c, std::move(reply));
    };
    bodies["shell_consume_drop"].async = [](const Args&, const Context& c, Reply reply) {
        take_drop(c.state, runtime_pause(), std::move(reply));
    };
    // Deferred, because the text arrives in a callback after the dispatch may have returned.
    bodies["shell_read_clipboard"].deferred = [](const Args&, const Context&, Reply reply) {
        platform::read_clipboard_text([reply](std::string text) { reply(json(std::move(text))); });
    };
    bodies["shell_open_in_explorer"].plain = [](const Args&, const Context&) {
        return open_in_file_manager();
    };
    // Being plain, it runs inside the dispatch on the main thread, so two calls cannot interleave
    // between taking a batch and staging it again.
    bodies["shell_take_explorer_upload"].plain = [](const Args&, const Context& c) {
        return take_explorer_upload(*c.state);
    };
}

}  // namespace harbex_desktop::commands
