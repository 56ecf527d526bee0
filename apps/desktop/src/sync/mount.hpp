#pragma once
// The state of the synced drive as the page sees it: the one current sync notice, the mount
// status with its start-up summary line, and the provider installed at start-up.
//
// The sync library never touches the shell's notification code directly: the shell installs
// `NoticeHooks` at start-up (os_notice::sync_failed and the release of its "sync:" keys), and
// the sync drive reports through them. Without hooks the reports go nowhere.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/state.hpp"

namespace harbex_desktop::mount {

// The one user-facing sync notice, empty when there is none. A failure while storing leaves the
// slot poisoned: it then stores nothing and reads as empty (the notice is never worth a crash).
class NoticeSlot {
  public:
    void set(std::string_view text);
    std::string get() const;

  private:
    mutable std::mutex mutex_;
    bool poisoned_ = false;
    std::string text_;
};
extern NoticeSlot NOTICE;

// Stores the text trimmed of white space; an empty or blank text clears the notice.
void set_notice(std::string_view text);
std::string current_notice();

// The notice that the pause path may leave behind; resuming clears exactly this text.
inline constexpr std::string_view kPauseNotice =
    "同步已暂停。正在下载的文件会完成，还没下载到这台电脑的文件暂时打不开。";

inline constexpr std::string_view kNoMountBlocker = "当前系统不支持在资源管理器中使用云盘";

struct MountStatus {
    bool can_mount = false;
    bool connected = false;
    std::string platform;
    std::string root_path;
    std::uint64_t cache_used = 0;
    std::uint64_t cache_limit = 0;
    std::vector<std::string> blockers;
    std::string notice;
    bool paused = false;

    // The one-line summary printed at start-up.
    std::string summary() const;
    // The page's record: the nine keys in this order.
    nlohmann::ordered_json to_json() const;
};

// Callers: shell_mount_status and the start-up line pass (0, 0); shell_local_capabilities passes
// (0, 21474836480) and reads `can_mount`.
MountStatus current_status(std::uint64_t cache_used, std::uint64_t cache_limit);

// Installs the drive provider over the shared state as the process-wide sync-root provider.
void attach(std::shared_ptr<state::ShellState> state);

// Where sync failures reach the user's notifications (set once by the shell at start-up).
struct NoticeHooks {
    std::function<void(const std::string&)> sync_failed;  // os_notice::sync_failed
    std::function<void()> release_sync_keys;              // drop "sync:" keys of os_notice::SEEN
};
void set_notice_hooks(NoticeHooks hooks);

// Raise a sync failure as a system notification (once per distinct text, by os_notice).
void raise_sync_failure(const std::string& text);
// Let every sync failure be notified again after the next change.
void release_sync_notices();

}  // namespace harbex_desktop::mount
