#pragma once
// Removal of leftover installer downloads from <data folder>/updates: at every start, before every
// download, and once more 20 s after start for what could not be removed at first.
// Only files with a leftover name are touched; folders (the mount point among them) never are.
// Nothing here reports a failure.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <time.h>

namespace harbex_desktop::update {

inline constexpr std::chrono::seconds kRetryDelay{20};

// The updater's download folder, <data folder>/updates (not created here).
std::filesystem::path download_folder();

// "finish-install.sh", a name ending ".partial", or an installer extension (any letter case).
bool leftover_download(std::string_view name);

// Deletes every regular file (following links) of the folder with a valid UTF-8 leftover name.
void cleanup_download_dir(const std::filesystem::path& folder);

// A leftover found at start-up, with its own modification time as read before the deletion.
struct StaleDownload {
    std::filesystem::path path;
    std::optional<timespec> modified;
};

// The start-up pass over `folder`: records the leftovers, deletes them, and answers those that
// are still there. Skips everything while an install holds the folder.
std::vector<StaleDownload> sweep_downloads(const std::filesystem::path& folder);

// Deletes the file when its modification time (following links) equals `recorded` exactly, or
// when neither time can be read.
void remove_if_unchanged(const std::filesystem::path& path,
                         const std::optional<timespec>& recorded);

// The retry: waits kRetryDelay through `sleep`, then removes the unchanged survivors in order,
// unless an install holds the folder by then.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
void retry_stale(const std::filesystem::path& folder, const std::vector<StaleDownload>& survivors,
                 const Sleeper& sleep);

// The start-up clean-up: the sweep, then the retry on the thread "harbex-update-cleanup" when
// something survived.
void cleanup_downloads();

}  // namespace harbex_desktop::update
