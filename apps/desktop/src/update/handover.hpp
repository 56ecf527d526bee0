#pragma once
// The hand-over of a verified installer to the system.
//
// Running from an application bundle (<X>.app/Contents/MacOS/<exe>) and with a release reply
// that could be authenticated, the disk image is mounted, a detached replace script is started
// that waits for this process to end, swaps the bundle for the image's application and launches
// it, and the application quits 700 ms later. Otherwise the installer is only opened with the
// system opener and the application keeps running.
//
// Blocking (waits for the mount tool): runs on the install's worker thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "update/progress.hpp"

namespace harbex_desktop::update {

// The programs the hand-over runs. Tests put stand-ins in their place.
struct Tools {
    std::string hdiutil = "/usr/bin/hdiutil";
    std::string ditto = "/usr/bin/ditto";
    std::string open = "/usr/bin/open";  // the script's launcher and image viewer
    std::string nohup = "/usr/bin/nohup";
    std::string sh = "/bin/sh";
#if defined(__APPLE__)
    std::string opener = "open";  // shows the installer to the user; found on the search path
#else
    std::string opener = "xdg-open";
#endif
};

// Runs `then` once `delay` has passed, without holding up the caller; false when that could not
// be arranged (`then` has then not run).
using Timer = std::function<bool(std::chrono::milliseconds delay, std::function<void()> then)>;

// The application's timer for the exit: the detached thread "harbex-update-exit" sleeps, then
// runs `then`.
bool exit_thread(std::chrono::milliseconds delay, std::function<void()> then);

struct HandoverOptions {
    Tools tools;
    Timer exit_timer = exit_thread;                   // tests move a clock of their own
    std::optional<std::filesystem::path> executable;  // the running executable when unset
    std::optional<int> pid;                           // this process when unset
    int wait_polls = 300;  // 0.2 s polls the script waits for the process to end (60 s)
};

inline constexpr std::chrono::milliseconds kExitDelay{700};
inline constexpr std::string_view kStageName = ".harbex-update-next.app";
inline constexpr std::string_view kOldBundleName = ".harbex-update-prev.app";

// The replace script, run as: sh -c SCRIPT harbex-finish PID SRC DEST MOUNT DMG [HDIUTIL DITTO
// OPEN POLLS]. It never deletes the installed bundle before the new one is in place: the old one
// is moved aside and moved back on any failure (exit status 1, the image shown to the user).
extern const std::string_view kReplaceScript;

// The full command line of the replace script (nohup, sh and the values in their positions).
std::vector<std::string> replace_command(const Tools& tools, int pid,
                                         const std::filesystem::path& new_app,
                                         const std::filesystem::path& bundle,
                                         const std::filesystem::path& mount,
                                         const std::filesystem::path& image, int wait_polls);

// The .app folder of <bundle>/Contents/MacOS/<executable>, letter case exact.
std::optional<std::filesystem::path> bundle_of(const std::filesystem::path& executable);
std::optional<std::filesystem::path> running_app_bundle(const HandoverOptions& options = {});

// Whether the release reply could be authenticated: an https API origin with certificate
// checking on. Only then may the application be replaced without the user.
bool release_authenticated(std::string_view api_origin, bool tls_insecure);

enum class Handover {
    replace_after_exit,  // the script will swap the bundle; the application is quitting
    opened_for_user,     // the installer was given to the system opener
};

Result<Handover> install_macos(const Hooks& hooks, const std::filesystem::path& image,
                               bool authenticated, const HandoverOptions& options = {});

// How long the system opener may take to hand the installer to its application.
inline constexpr std::chrono::milliseconds kOpenerPatience{10000};

// The branch without a bundle: the system opener on the installer (an AppImage made executable
// first), then the "open" event. An opener that exits unsuccessfully fails the hand-over with
// what it printed, or else its exit status.
Status open_installer(const Hooks& hooks, const std::filesystem::path& image, const Tools& tools);

// Detaches whatever is mounted there (outcome ignored) and deletes the folder, ignoring failure.
void detach_mount(const std::filesystem::path& mount, const Tools& tools);

}  // namespace harbex_desktop::update
