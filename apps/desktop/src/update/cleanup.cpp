/*
 * Deletes leftover installer downloads in up to two passes that swallow their errors. The sweep
 * notes each leftover's modification time, deletes what it can and hands the survivors to a
 * detached thread. After a delay that thread tries again, but only on files whose time still
 * matches, because a new download may have taken the same path meanwhile. Each pass asks for the
 * install lock itself and gives up when it is busy.
 */
#include "update/cleanup.hpp"

#include <sys/stat.h>

#include <system_error>
#include <thread>

#include "core/device.hpp"
#include "core/text.hpp"
#include "update/install_lock.hpp"
#include "update/named_thread.hpp"
#include "update/names.hpp"

namespace harbex_desktop::update {
namespace {

namespace fs = std::filesystem;

bool regular_file_at(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool qualifies(const fs::directory_entry& entry) {
    std::string name = entry.path().filename().string();
    return text::valid_utf8(name) && leftover_download(name) && regular_file_at(entry.path());
}

// The files of the folder that qualify, in the order the file system lists them.
std::vector<fs::path> leftovers_in(const fs::path& folder) {
    // The paths are gathered before anything is deleted, since it is unspecified whether an
    // iterator still reports entries changed while it runs. A folder that cannot be opened gives
    // an empty list.
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return out;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        if (qualifies(*it))
            out.push_back(it->path());
    }
    return out;
}

std::optional<timespec> own_mtime(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st.st_mtim;
}

bool exists_following_links(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

fs::path download_folder() {
    return device::data_dir() / "updates";
}

bool leftover_download(std::string_view name) {
    if (name == "finish-install.sh" || name.ends_with(".partial"))
        return true;
    auto dot = name.rfind('.');
    return installer_extension(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

// Takes no lock itself; sweep_downloads and download_verified both ask for the install lock before
// calling it.
void cleanup_download_dir(const fs::path& folder) {
    for (const auto& path : leftovers_in(folder)) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

std::vector<StaleDownload> sweep_downloads(const fs::path& folder) {
    auto lock = InstallLock::try_take(folder);
    // Only a busy lock stops the sweep; any other state goes on to delete.
    if (lock.state() == InstallLock::State::busy)
        return {};
    std::vector<StaleDownload> candidates;
    for (auto& path : leftovers_in(folder)) {
        auto modified = own_mtime(path);
        candidates.push_back({std::move(path), modified});
    }
    cleanup_download_dir(folder);
    std::vector<StaleDownload> survivors;
    for (auto& candidate : candidates) {
        if (exists_following_links(candidate.path))
            survivors.push_back(std::move(candidate));
    }
    return survivors;
}

void remove_if_unchanged(const fs::path& path, const std::optional<timespec>& recorded) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return;
    // st_mtim is always filled on this platform; "unreadable" only arises from a failed stat.
    const timespec& now = st.st_mtim;
    // Both parts of the time must match, so a file rewritten within the same second is still kept
    // if its nanoseconds differ.
    if (!recorded || recorded->tv_sec != now.tv_sec || recorded->tv_nsec != now.tv_nsec)
        return;
    std::error_code ignored;
    fs::remove(path, ignored);
}

void retry_stale(const fs::path& folder, const std::vector<StaleDownload>& survivors,
                 const Sleeper& sleep) {
    // The wait comes before the lock is asked for, so an install can start during those 20
    // seconds.
    sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kRetryDelay));
    auto lock = InstallLock::try_take(folder);
    if (lock.state() == InstallLock::State::busy)
        return;
    for (const auto& stale : survivors)
        remove_if_unchanged(stale.path, stale.modified);
}

void cleanup_downloads() {
    auto folder = download_folder();
    auto survivors = sweep_downloads(folder);
    if (survivors.empty())
        return;
    // The lambda owns its folder and survivors, because this function returns while the thread is
    // still waiting.
    start_detached("harbex-update-cleanup", [folder, survivors = std::move(survivors)] {
        retry_stale(folder, survivors, [](auto delay) { std::this_thread::sleep_for(delay); });
    });
}

}  // namespace harbex_desktop::update
