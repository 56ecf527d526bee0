/*
 * Hands an installer to the system along one of two routes, both entered through install_macos.
 * Without an enclosing bundle, or with an unauthenticated release, open_installer passes the image
 * to the system opener and nothing quits. Otherwise the image is mounted, first_application finds
 * the new bundle in it, and replace_command builds the arguments of the script that does the swap.
 * Until that script has started, a failed step after the mount cleans up through detach_mount;
 * from then on the mount must stay, because the script's source path lies inside it.
 */
#include "update/handover.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <system_error>
#include <thread>

#include "core/child_outcome.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "platform/sys/process.hpp"
#include "update/cleanup.hpp"
#include "update/named_thread.hpp"
#include "update/web_url.hpp"

namespace harbex_desktop::update {
namespace {

namespace fs = std::filesystem;

// The text after the last "." of a name, when that dot does not lead the name.
std::optional<std::string> extension(const std::string& name) {
    auto dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: "X.app" gives "app", a bare ".app"
    // gives nothing, and "X." gives an empty text.
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

bool named(const fs::path& p, std::string_view name) {
    std::string s = p.filename().string();
    return text::valid_utf8(s) && s == name;
}

// The first folder (following links) of the mounted image whose name ends in ".app".
std::optional<fs::path> first_application(const fs::path& mount) {
    std::error_code ec;
    fs::directory_iterator it(mount, ec);
    if (ec)
        return std::nullopt;
    // Directory order is unspecified, so with several applications in the image the pick is
    // whichever the iterator yields first.
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return std::nullopt;
        std::string name = it->path().filename().string();
        // Kept apart from `ec` so that a dangling link merely fails the folder test and the scan
        // goes on.
        std::error_code kind_error;
        if (extension(name) == "app" && fs::is_directory(it->path(), kind_error))
            return it->path();
    }
    return std::nullopt;
}

}  // namespace

// After `-c SCRIPT`, sh takes the next word as $0 and the rest as $1 onwards, so "harbex-finish"
// is only a label and the pid is $1. The order here must match the positions the script reads.
// nohup keeps a hangup from ending the script along with the application.
std::vector<std::string> replace_command(const Tools& tools, int pid, const fs::path& new_app,
                                         const fs::path& bundle, const fs::path& mount,
                                         const fs::path& image, int wait_polls) {
    // Paths go over as the bytes the file system uses, each a separate argument: the script
    // quotes every use, so spaces and quotes arrive intact.
    return {tools.nohup,
            tools.sh,
            "-c",
            std::string(kReplaceScript),
            "harbex-finish",
            std::to_string(pid),
            new_app.native(),
            bundle.native(),
            mount.native(),
            image.native(),
            tools.hdiutil,
            tools.ditto,
            tools.open,
            std::to_string(wait_polls)};
}

// Works on the path text alone, climbing one level at a time:
// "/Applications/X.app/Contents/MacOS/x" passes "MacOS" and "Contents" and yields
// "/Applications/X.app". For "/Contents/MacOS/x" the climb ends at "/", which has no file name and
// so no extension, and the result is empty.
std::optional<fs::path> bundle_of(const fs::path& executable) {
    fs::path macos = executable.parent_path();
    if (!executable.has_parent_path() || !named(macos, "MacOS"))
        return std::nullopt;
    fs::path contents = macos.parent_path();
    if (!macos.has_parent_path() || !named(contents, "Contents"))
        return std::nullopt;
    fs::path bundle = contents.parent_path();
    if (!contents.has_parent_path())
        return std::nullopt;
    std::string name = bundle.filename().string();
    if (!text::valid_utf8(name) || extension(name) != "app")
        return std::nullopt;
    return bundle;
}

std::optional<fs::path> running_app_bundle(const HandoverOptions& options) {
    if (options.executable)
        return bundle_of(*options.executable);
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return bundle_of(exe);
}

bool exit_thread(std::chrono::milliseconds delay, std::function<void()> then) {
    // The lambda owns copies of both values because it runs after the caller has returned.
    return start_detached("harbex-update-exit", [delay, then = std::move(then)] {
        std::this_thread::sleep_for(delay);
        then();
    });
}

bool release_authenticated(std::string_view api_origin, bool tls_insecure) {
    auto origin = parse_web_url(api_origin);
    return !tls_insecure && origin && origin->scheme == "https";
}

// Detaching comes first so that remove_all meets the bare mount point instead of walking into the
// mounted volume.
void detach_mount(const fs::path& mount, const Tools& tools) {
    (void)platform::spawn({tools.hdiutil, "detach", mount.native(), "-quiet", "-force"},
                          {.new_process_group = true, .wait = true});
    std::error_code ignored;
    fs::remove_all(mount, ignored);
}

Status open_installer(const Hooks& hooks, const fs::path& image, const Tools& tools) {
    auto failed = [](const std::string& why) {
        return fail(text::format("无法打开安装包: {}", why));
    };
    // Saved like any download (0644); the desktop would only show an AppImage, never run it.
    if (auto name = extension(image.filename().string());
        name && text::ascii_lowercase(*name) == "appimage") {
        struct stat st {};
        // Each read bit, shifted right by two, becomes the execute bit of the same class: 0644 &
        // 0444 is 0444, shifted 0111, giving 0755, while 0600 gives 0700. Whoever could not read
        // the file gains nothing.
        if (::stat(image.c_str(), &st) != 0 ||
            ::chmod(image.c_str(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2)) != 0)
            return failed(files::errno_text(errno));
    }
    auto run = platform::run_bounded({tools.opener, image.native()}, kOpenerPatience);
    if (run.error != 0)
        return failed(files::errno_text(run.error));
    // An opener still running when the patience ends has handed the file over (some run the
    // application they chose in the foreground); one that ended has said how it went.
    if (auto why = child_outcome::failure(run, tools.opener))
        return failed(*why);
    emit_progress(hooks, "open", 0, std::nullopt, "安装程序已打开");
    return {};
}

Result<Handover> install_macos(const Hooks& hooks, const fs::path& image, bool authenticated,
                               const HandoverOptions& options) {
    const Tools& tools = options.tools;
    auto bundle = running_app_bundle(options);
    // Replacing the application unattended needs a release reply nobody could have forged.
    if (!bundle || !authenticated) {
        if (auto opened = open_installer(hooks, image, tools); !opened)
            return fail(opened.error());
        return Handover::opened_for_user;
    }

    fs::path mount = download_folder() / "mount";
    std::error_code ec;
    // A folder left by an earlier run may still have an image attached, so it is cleared before
    // the mount point is made again.
    if (fs::exists(mount, ec))
        detach_mount(mount, tools);
    fs::create_directories(mount, ec);
    if (ec)
        return fail("无法准备安装");

    auto attached = platform::spawn({tools.hdiutil, "attach", "-nobrowse", "-readonly",
                                     "-noautoopen", "-mountpoint", mount.native(), image.native()},
                                    {.new_process_group = true, .wait = true});
    if (!attached)
        return fail("无法挂载安装包");
    // A failed attach may still leave something behind, hence the full detach and not just a
    // folder removal.
    if (*attached != 0) {
        detach_mount(mount, tools);
        return fail("无法挂载安装包");
    }
    auto app = first_application(mount);
    if (!app) {
        detach_mount(mount, tools);
        return fail("安装包里没有应用");
    }

    emit_progress(hooks, "open", 0, std::nullopt, "正在退出并完成安装");
    int pid = options.pid.value_or(static_cast<int>(::getpid()));
    // The script waits for this process to end, so waiting for it here would hold both until its
    // polls run out. Its own process group keeps signals sent to the application's group away from
    // it.
    auto started = platform::spawn(
        replace_command(tools, pid, *app, *bundle, mount, image, options.wait_polls),
        {.new_process_group = true, .wait = false});
    if (!started) {
        detach_mount(mount, tools);
        return fail("无法开始安装");
    }

    // Copied because `quit` may run on the timer's thread after this function has returned, when
    // the caller's `hooks` may be gone.
    auto request_exit = hooks.request_exit;
    auto quit = [request_exit] {
        if (request_exit)
            request_exit(0);
    };
    // A timer that returns false has not run `quit`, so calling it here cannot request the exit
    // twice. The exit must still happen, since the script is already polling for this pid to
    // disappear.
    if (!options.exit_timer(kExitDelay, quit))
        quit();
    return Handover::replace_after_exit;
}

}  // namespace harbex_desktop::update
