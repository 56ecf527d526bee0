#pragma once
// The sync drive over the service's node API: its service calls with one token refresh on 401,
// folder listings with the cache fallback and the sync notice, the tree refresh and pause push,
// remote delete and rename, downloads by signed URL and byte range, conflict recording, the
// command-level operations the shell calls, and the provider `Drive`.
//
// Everything here blocks its calling thread (the shared HTTP client is blocking): call it from a
// worker of the shared runtime or another worker thread, never from the GTK main thread or a
// gateway coroutine. `Drive`'s operations run their bodies on the shared runtime and wait.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "core/state.hpp"
#include "core/upstream.hpp"
#include "sync_root/provider.hpp"

namespace harbex_desktop::sync_drive {

using harbex_sync_root::CloudItem;
using nlohmann::json;
using state::ShellState;

// ---- Service calls and the reply envelope -------------------------------------------------

// The service's reply shape, read as the service API client reads it (upstream::parse_envelope):
// an object or a [code, message, data] array; the failure texts below are the sync drive's own.
using Envelope = upstream::Envelope;

struct RawReply {
    std::uint16_t status = 0;
    std::string body;  // decoded as UTF-8, invalid sequences replaced by U+FFFD
};

// One request to the API origin + `path` (which begins with "/harbex/api/v1/").
Result<RawReply> request(ShellState& state, const std::string& path,
                         const std::optional<std::string>& token);
Result<RawReply> post_raw(ShellState& state, const std::string& path, const std::string& body,
                          const std::optional<std::string>& token);
Result<RawReply> delete_raw(ShellState& state, const std::string& path,
                            const std::optional<std::string>& token);

// The envelope's `data` (null when absent) or its failure text.
Result<json> data_of(const RawReply& reply);

// With the session's token; one refresh under the vault's refresh lock and one retry on 401.
Result<json> get_data(ShellState& state, const std::string& path);
Result<json> post_data(ShellState& state, const std::string& path, const std::string& body);

// An id from a reply as text: a string as is, a signed 64-bit integer in decimal, else "".
std::string json_id(const json* value);

// An id from the service or the page as one URL path segment: everything but ASCII letters,
// digits, "-", "_" and "~" is percent-encoded, so "/", "?", "#" and ".." never retarget a
// request while decimal ids stay as they are.
std::string path_segment(std::string_view id);

// ---- Folder listing, offline fallback and the sync notice ---------------------------------

struct Page {
    std::vector<CloudItem> items;
    bool has_more = false;
};

inline constexpr int kMaxPages = 50;

// All entries of the folder, pages of 200, at most 50 pages.
Result<std::vector<CloudItem>> fetch_children(ShellState& state, const std::string& folder_id);
// One page's `data`, or "云盘目录格式不对".
Result<Page> items_from_value(const json& data);

// The listing cache at <data folder>/sync.sqlite.
Status persist_children(const std::string& folder_id, const std::vector<CloudItem>& items);
std::optional<std::vector<CloudItem>> load_children(const std::string& folder_id);

// The cached listing with a notice, or the failure text (also set as the notice).
Result<std::vector<CloudItem>> finish_offline(const std::string& folder_id,
                                              const std::string& failure);

// Sets the mount notice; a changed text is printed once and raised as a notification.
void remember_notice(const std::string& text);
// Clears the mount notice, the remembered listing notice and the shown "sync:" notifications.
void clear_listing_note();

// The provider's listing: fetch, store, clear the notice; or the offline fallback.
Result<std::vector<CloudItem>> list_folder(ShellState& state, const std::string& folder_id);

// ---- Tree refresh and pause push ----------------------------------------------------------

// Re-lists the root and every cached folder that still has a local folder below the sync root.
// Succeeds at once, sending nothing, while sync is paused; fails with "未登录" without a session.
Status refresh_tree(ShellState& state);
Status align_directory(ShellState& state, const std::string& folder_id,
                       const std::filesystem::path& local_path);
// Tells the service that sync was paused (true) or resumed; a 404 counts as success.
Status push_pause(ShellState& state, bool paused);

// ---- Remote delete and rename -------------------------------------------------------------

Status trash_node(ShellState& state, const std::string& id);
Status rename_node(ShellState& state, const std::string& id, const std::string& name);

// ---- Downloads ----------------------------------------------------------------------------

inline constexpr std::uint64_t kWholeFileLimit = 33554432;  // 32 MiB
inline constexpr int kDownloadAttempts = 3;

// Up to three attempts, 200 ms and 400 ms apart; a final failure answers one of two notices.
Result<std::string> read_with_retry(ShellState& state, const std::string& id, std::uint64_t offset,
                                    std::uint64_t length);
// One attempt, with the detailed failure text.
Result<std::string> read_range(ShellState& state, const std::string& id, std::uint64_t offset,
                               std::uint64_t length);
Result<std::string> signed_url(ShellState& state, const std::string& id);
// The buffer after the wait the download meter asks for.
std::string paced(std::string bytes);
// The failure text for an error of the HTTP client.
std::string transfer_error(std::string_view client_error);
bool retryable_download(std::string_view failure);
std::optional<std::uint16_t> http_status(std::string_view failure);

// ---- Conflicts ----------------------------------------------------------------------------

// Records a resolution with the service (registering the conflict first when it has no
// server id); a service without the conflict endpoints ("HTTP 404") counts as success.
Status resolve_remote(ShellState& state, const std::string& parent, const std::string& copy_name,
                      const std::string& node_id, const std::string& server_id,
                      const std::string& action);

// ---- What the shell's commands and tray call ----------------------------------------------

// shell_set_sync_paused and the tray's pause item: sets the gate (and sync-paused.txt), clears
// the pause notice when resuming, then starts a background task that pushes the state to the
// service and, when resuming, refreshes the tree; its failures are printed only.
void set_sync_paused(std::shared_ptr<ShellState> state, bool paused);

// shell_resolve_conflict: prepares the resolution in the conflict book (its error text is the
// command's), queues the staged local copy as an overwriting upload, and starts the background
// task that records the choice with the service. Answers whether an upload was queued, that is
// whether "harbex-explorer-upload" should be emitted to the page.
Result<bool> resolve_conflict(std::shared_ptr<ShellState> state, const std::string& id,
                              const std::string& action);

// ---- The provider -------------------------------------------------------------------------

class Drive final : public harbex_sync_root::Provider {
  public:
    explicit Drive(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}
    Result<std::vector<CloudItem>> list(const std::string& parent_id) override;
    Result<std::string> read(const std::string& id, std::uint64_t offset,
                             std::uint64_t length) override;
    bool allow_fetch() override;
    Status delete_node(const std::string& id) override;
    Status rename(const std::string& id, const std::string& name) override;

  private:
    std::shared_ptr<ShellState> state_;
};

// ---- Test seams ---------------------------------------------------------------------------

// The pause between download attempts and the pacing wait. Answers the previous sleeper.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
Sleeper set_sleeper(Sleeper sleeper);
void sleep_for(std::chrono::milliseconds wait);

}  // namespace harbex_desktop::sync_drive
