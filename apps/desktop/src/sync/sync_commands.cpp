// What the shell's commands and tray run against the sync drive, and the recording of a
// conflict resolution with the service.

#include <cstdio>
#include <mutex>
#include <optional>

#include "core/product.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "sync/conflicts.hpp"
#include "sync/mount.hpp"
#include "sync/sync_drive.hpp"
#include "sync/sync_gate.hpp"

namespace harbex_desktop::sync_drive {
namespace {

bool endpoint_missing(const std::string& failure) {
    return failure.find("HTTP 404") != std::string::npos;
}

void print_failure(std::string_view pattern, const std::string& failure) {
    std::fprintf(stderr, "%s\n", text::format(pattern, failure).c_str());
}

}  // namespace

Status resolve_remote(ShellState& state, const std::string& parent, const std::string& copy_name,
                      const std::string& node_id, const std::string& server_id,
                      const std::string& action) {
    if (!state.vault.current())
        return {};
    std::string conflict_id = server_id;
    if (text::trim(server_id).empty()) {
        nlohmann::ordered_json registration;
        registration["local_copy_key"] = parent.empty() ? copy_name : parent + "/" + copy_name;
        registration["node_id"] = node_id;
        auto made = post_data(state, "/harbex/api/v1/sync/conflicts", registration.dump());
        if (!made) {
            if (endpoint_missing(made.error()))
                return {};
            return fail(made.error());
        }
        const json* id = nullptr;
        if (made->is_object()) {
            if (auto it = made->find("id"); it != made->end())
                id = &*it;
        }
        conflict_id = json_id(id);
        if (conflict_id.empty())
            return fail("冲突还没记到云端");
    }
    auto resolved =
        post_data(state, "/harbex/api/v1/sync/conflicts/" + path_segment(conflict_id) + "/resolve",
                  json{{"action", action}}.dump());
    if (!resolved && !endpoint_missing(resolved.error()))
        return fail(resolved.error());
    return {};
}

namespace {

// Pause changes reach the service one after another and the newest wins: two quick changes
// must never leave the service recording the opposite of the local state.
struct PausePusher {
    std::mutex mutex;
    std::optional<bool> pending;
    bool running = false;
    std::shared_ptr<ShellState> state;
};

PausePusher& pusher() {
    static auto* p = new PausePusher();  // detached tasks may outlive static destruction
    return *p;
}

void drain_pause_pushes() {
    auto& p = pusher();
    for (;;) {
        bool paused;
        std::shared_ptr<ShellState> state;
        {
            std::lock_guard lock(p.mutex);
            if (!p.pending) {
                p.running = false;
                return;
            }
            paused = *std::exchange(p.pending, std::nullopt);
            state = p.state;
        }
        if (auto pushed = push_pause(*state, paused); !pushed)
            print_failure("暂停状态还没记到云端：{}", pushed.error());
        if (paused)
            continue;
        if (auto refreshed = refresh_tree(*state); !refreshed)
            print_failure("继续同步后还没对齐：{}", refreshed.error());
    }
}

}  // namespace

void set_sync_paused(std::shared_ptr<ShellState> state, bool paused) {
    // Asynchronous commands run side by side: the gate, sync-paused.txt and the value to push
    // change together, so the newest change is the one kept everywhere.
    auto& p = pusher();
    std::lock_guard lock(p.mutex);
    sync_gate::set_paused(paused);
    if (!paused && mount::current_notice() == mount::kPauseNotice)
        mount::set_notice("");
    p.pending = paused;
    p.state = std::move(state);
    if (p.running)
        return;  // the running task picks the newest value up
    p.running = true;
    runtime::spawn(drain_pause_pushes);
}

Result<bool> resolve_conflict(std::shared_ptr<ShellState> state, const std::string& id,
                              const std::string& action) {
    auto record = conflicts::find(id);
    auto prepared = conflicts::prepare(product::sync_folder(), id, action);
    if (!prepared)
        return fail(prepared.error());
    bool queued = false;
    if (const auto& staged = *prepared) {
        state->stage_upload(staged->folder.string(), {staged->file}, true);
        queued = true;
    }
    if (record) {
        runtime::spawn([state = std::move(state), item = std::move(*record), action] {
            if (auto recorded = resolve_remote(*state, item.parent, item.copy_name, item.node_id,
                                               item.server_id, action);
                !recorded)
                print_failure("冲突处理还没记到云端：{}", recorded.error());
        });
    }
    return queued;
}

}  // namespace harbex_desktop::sync_drive
