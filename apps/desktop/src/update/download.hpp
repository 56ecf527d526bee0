#pragma once
// The installer download: one GET of the chosen installer into <data folder>/updates, hashed
// with SHA-256 while it streams, kept under its final name only when the digest matches.
// Progress goes to the page as "download" events (throttled to one per 200 ms) and a "verify".
//
// Blocking: runs on the install's worker thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "core/state.hpp"
#include "update/install_lock.hpp"
#include "update/manifest.hpp"
#include "update/progress.hpp"

namespace harbex_desktop::update {

// At most this many body bytes are written; one more ends the download.
inline constexpr std::uint64_t kInstallerByteLimit = 2147483648ULL;  // 2 GiB
inline constexpr std::chrono::milliseconds kChunkEventGap{200};

// A monotonic clock reading.
using MonotonicClock = std::function<std::chrono::nanoseconds()>;

struct DownloadOptions {
    MonotonicClock clock;  // the steady clock when unset
    std::uint64_t byte_limit = kInstallerByteLimit;
};

// The version with everything but ASCII letters, digits, "-", "." and "_" removed; "update"
// when nothing is left.
std::string safe_version(std::string_view version);

// The URL's last path segment when it is a plain installer file name (1 to 80 bytes of ASCII
// letters, digits, "-", "." and "_", with an installer extension); otherwise "harbex-<v>.dmg"
// for "darwin", "harbex-<v>-setup.exe" for "windows", "harbex-<v>.AppImage" for the rest.
std::string installer_file_name(std::string_view url, std::string_view platform_word,
                                std::string_view version);

// The GET of the installer: to the address as browsers read it, with the bearer token only when
// it is on the API origin (same scheme, host and port).
http::Request installer_request(const state::ShellState& state, std::string_view url);

// When the computed digest matches the expected one (trimmed, any letter case) the partial file
// replaces whatever is at the final path; otherwise it is deleted.
Result<std::filesystem::path> commit_hashed(const std::filesystem::path& partial,
                                            const std::filesystem::path& final_path,
                                            std::string_view computed, std::string_view expected);

// The 200 ms rule for chunk events: the first chunk always reports.
class ChunkCadence {
  public:
    bool due(std::chrono::nanoseconds now) const;
    void sent(std::chrono::nanoseconds now) { last_ = now; }

  private:
    std::optional<std::chrono::nanoseconds> last_;
};

// A verified installer, and the hold on the download folder that keeps other clean-ups off it
// until the hand-over is done.
struct Verified {
    std::filesystem::path path;
    InstallLock lock;
};

Result<Verified> download_verified(const Hooks& hooks, const state::ShellState& state,
                                   const Chosen& chosen, const DownloadOptions& options = {});

}  // namespace harbex_desktop::update
