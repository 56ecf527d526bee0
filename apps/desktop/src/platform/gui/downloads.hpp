#pragma once
// Where a download the web view starts is saved: the user's download folder, under the name the
// page suggested made safe, and under a free name when that one is taken, so that no file is
// ever overwritten. The functions here touch no GTK and may be called from any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace harbex_desktop::platform {

// One report on a download of the page, once its file has a name.
struct DownloadReport {
    enum class State { running, done, failed };
    std::uint64_t id = 0;  // counts up from 1 in the process
    std::string name;      // the file's name in the download folder
    State state = State::running;
    std::uint64_t received = 0;
    std::int64_t total = -1;  // -1 while the size is unknown
    std::string message;      // a failure, ready to show
};

// Whether a running download's progress is worth another report: some bytes came and the last
// report is at least `kProgressSpacing` old (a page told of every network read would do little
// else). Ends and failures are always reported.
inline constexpr std::chrono::milliseconds kProgressSpacing{250};
bool progress_due(std::uint64_t last_received, std::chrono::steady_clock::time_point last_at,
                  std::uint64_t received, std::chrono::steady_clock::time_point now);

// XDG_DOWNLOAD_DIR when it is set to an absolute path, else the download folder of the user's
// folder settings (`listed`, when there is one other than the home folder), else ~/Downloads.
std::filesystem::path download_folder(std::optional<std::string_view> xdg_download_dir,
                                      std::optional<std::filesystem::path> listed,
                                      const std::filesystem::path& home);

// The last segment of the suggested name, with control characters dropped and blanks trimmed;
// "download" when nothing usable is left ("", ".", ".."). At most 244 bytes, so that the web
// view's temporary "<name>.wkdownload" still fits a file name; shortened by whole characters,
// the extension kept.
std::string safe_download_name(std::string_view suggested);

// Why a download failed, in the user's words: the service's refusal (an HTTP status of 400 or
// more, whose error page is no part of the file), a download folder that cannot take the file,
// or a connection that broke off. The engine's own English never reaches the page.
enum class DownloadFault { network, destination };
std::string download_failure_text(unsigned http_status, DownloadFault fault);

// "name.ext", then "name (1).ext", "name (2).ext", ...: the first that does not exist is
// created empty (exclusively, so two downloads never get one name) in `folder`, which is made
// when missing. Nothing when no name could be reserved.
std::optional<std::filesystem::path> reserve_download(const std::filesystem::path& folder,
                                                      const std::string& name);

}  // namespace harbex_desktop::platform
