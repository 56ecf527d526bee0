/*
 * Holds the current sync notice, builds the mount status shown to the page, and passes sync
 * failures on to hooks set by the shell. The notice and the hooks are process-wide, each behind
 * its own mutex. current_status gathers the notice, the pause flag and the caller's cache figures
 * into one record, which summary and to_json then only read.
 */
#include "sync/mount.hpp"

#include "core/identity.hpp"
#include "core/product.hpp"
#include "core/text.hpp"
#include "sync/sync_drive.hpp"
#include "sync/sync_gate.hpp"
#include "sync_root/provider.hpp"

namespace harbex_desktop::mount {

NoticeSlot NOTICE;

void NoticeSlot::set(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (poisoned_)
        return;
    try {
        text_ = text::trim(text);
    } catch (...) {
        // Nothing resets the flag, so after one failed store later notices are dropped for the
        // life of the slot.
        poisoned_ = true;
        text_.clear();
    }
}

std::string NoticeSlot::get() const {
    std::lock_guard lock(mutex_);
    if (poisoned_)
        return {};
    try {
        return text_;
    } catch (...) {
        return {};
    }
}

void set_notice(std::string_view text) {
    NOTICE.set(text);
}
std::string current_notice() {
    return NOTICE.get();
}

std::string MountStatus::summary() const {
    if (can_mount && connected)
        return text::format("已连接 {}", root_path);
    // Blockers come before the plain "not connected" texts; current_status always adds one and
    // leaves can_mount false, so its records end up in this branch.
    if (!blockers.empty()) {
        std::string joined;
        for (const auto& b : blockers) {
            if (!joined.empty())
                joined += "；";
            joined += b;
        }
        return text::format("暂时不可用：{}", joined);
    }
    if (can_mount)
        return text::format("尚未连接，文件还不会出现 {}", root_path);
    return text::format("尚未连接 {}", root_path);
}

nlohmann::ordered_json MountStatus::to_json() const {
    nlohmann::ordered_json j;
    j["can_mount"] = can_mount;
    j["connected"] = connected;
    j["platform"] = platform;
    j["root_path"] = root_path;
    j["cache_used"] = cache_used;
    j["cache_limit"] = cache_limit;
    j["blockers"] = blockers;
    j["notice"] = notice;
    j["paused"] = paused;
    return j;
}

MountStatus current_status(std::uint64_t cache_used, std::uint64_t cache_limit) {
    MountStatus s;
    // No sync-root engine exists on this platform, so the drive never mounts.
    s.platform = std::string(identity::kCurrent.service_word);
    s.blockers.emplace_back(kNoMountBlocker);
    s.root_path = text::lossy_utf8(product::sync_folder().native());
    s.cache_used = cache_used;
    s.cache_limit = cache_limit;
    s.notice = current_notice();
    s.paused = sync_gate::paused();
    return s;
}

void attach(std::shared_ptr<state::ShellState> state) {
    harbex_sync_root::install_provider(std::make_unique<sync_drive::Drive>(std::move(state)));
}

namespace {

std::mutex hooks_mutex;
// Built on first use; callers must hold hooks_mutex, as the reference is to shared state.
NoticeHooks& hooks() {
    static NoticeHooks h;
    return h;
}

}  // namespace

void set_notice_hooks(NoticeHooks h) {
    std::lock_guard lock(hooks_mutex);
    hooks() = std::move(h);
}

void raise_sync_failure(const std::string& text) {
    std::function<void(const std::string&)> fn;
    {
        std::lock_guard lock(hooks_mutex);
        // The hook is copied under the lock and called after it is released, so a hook may itself
        // raise a failure or replace the hooks without deadlocking on this mutex.
        fn = hooks().sync_failed;
    }
    if (fn)
        fn(text);
}

void release_sync_notices() {
    std::function<void()> fn;
    {
        std::lock_guard lock(hooks_mutex);
        fn = hooks().release_sync_keys;
    }
    if (fn)
        fn();
}

}  // namespace harbex_desktop::mount
