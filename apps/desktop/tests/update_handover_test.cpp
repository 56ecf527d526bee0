// The hand-over of a verified installer: the bundle rule, the replace script under /bin/sh with
// stand-in tools, and install_macos choosing between replacing the bundle and opening the image.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/env.hpp"
#include "support/manual_clock.hpp"
#include "update/cleanup.hpp"
#include "update/handover.hpp"

using namespace harbex_desktop;
using namespace harbex_desktop::update;
using harbex_test::read_file;
using harbex_test::run_process;
using harbex_test::ScopedEnv;
using harbex_test::TempDir;
using harbex_test::write_file;
namespace fs = std::filesystem;

namespace {

// A process id that no longer runs: a child that has exited and been reaped.
int dead_pid() {
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    // Until it is waited for, an exited child remains a zombie whose id still counts as existing,
    // and the script would go on waiting for it.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// The execute bit is set after writing, since the tools are started by path and the first line
// selects the shell.
void write_tool(const fs::path& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
}

// Quotes a path for sh. Inside single quotes only the quote itself is special, so it is written as
// close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Stand-ins for hdiutil, ditto and the openers, logging their arguments. The image's content
// decides what "attaching" it puts at the mount point.
struct Stubs {
    // The paths below are built from dir, so it has to stay the first member. The space in "tool
    // box" makes a tool path that is used unquoted fall apart.
    TempDir dir;
    fs::path tools = dir / "tool box";
    fs::path log = dir / "tools.log";
    fs::path opened = dir / "opened";  // a FIFO the openers write their argument to
    Tools paths;

    Stubs() {
        fs::create_directories(tools);
        // Opening a FIFO for writing blocks until a reader is there, so an opener call and
        // next_opened() meet without polling for a file.
        EXPECT_EQ(::mkfifo(opened.c_str(), 0600), 0);
        // The attach call is "attach -nobrowse -readonly -noautoopen -mountpoint MOUNT IMAGE",
        // which puts the mount point in $6 and the image in $7. For "no-app" it leaves a plain
        // file X.app and a folder X.App, neither of which may pass for an application. Other
        // content is copied in as the payload, so a test can tell which image was installed.
        // Detaching empties the folder but keeps it, as unmounting would.
        write_tool(tools / "hdiutil", "echo \"hdiutil $*\" >> " + quoted(log) + R"SH(
case "$1" in
attach)
  mount=$6 image=$7
  case "$(cat "$image")" in
  damaged) exit 1 ;;
  no-app) touch "$mount/X.app"; mkdir "$mount/X.App" ;;
  *) mkdir -p "$mount/New App.app/Contents" && cp "$image" "$mount/New App.app/Contents/payload" ;;
  esac ;;
detach)
  rm -rf "$2"/* ;;
esac
)SH");
        // Logs its bare name, so a test can tell whether a copy was ever tried.
        write_tool(tools / "ditto", "echo \"ditto\" >> " + quoted(log) + "\ncp -R \"$1\" \"$2\"\n");
        // Creates the target before failing, so a half-made copy is there to be cleaned up.
        write_tool(tools / "ditto-full-disk", "mkdir -p \"$2\"\nexit 1\n");
        // Claims success without producing the copy, so moving it into place fails.
        write_tool(tools / "ditto-lies", "exit 0\n");
        write_tool(tools / "open", "printf '%s\\n' \"$1\" > " + quoted(opened) + "\n");
        paths.hdiutil = (tools / "hdiutil").string();
        paths.ditto = (tools / "ditto").string();
        // Both opener settings lead to one stub, so next_opened() sees the call whichever of them
        // is used.
        paths.open = (tools / "open").string();
        paths.opener = (tools / "open").string();
    }

    // The argument the next opener call receives, or "" when none comes within 20 s.
    std::string next_opened() const {
        // Without O_NONBLOCK the open itself would wait for a writer, and the time limit below
        // would never apply.
        int fd = ::open(opened.c_str(), O_RDONLY | O_NONBLOCK);
        std::string line;
        while (fd >= 0 && line.find('\n') == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            // The 20 s apply to each wait for data, not to the whole call.
            if (::poll(&p, 1, 20000) <= 0)
                break;
            char buf[512];
            ssize_t n = ::read(fd, buf, sizeof buf);
            // Nothing to read yet while a writer holds the FIFO open; wait again.
            if (n < 0 && errno == EAGAIN)
                continue;
            // Zero bytes mean that the writer closed without finishing a line.
            if (n <= 0)
                break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        if (fd >= 0)
            ::close(fd);
        // If no newline came, find gives npos and the whole text is returned, which is empty after
        // a timeout.
        return line.substr(0, line.find('\n'));
    }
};

// An installed bundle and an image whose paths carry spaces and both kinds of quotes.
struct Layout {
    fs::path parent;
    fs::path bundle;
    fs::path mount;
    fs::path image;
    fs::path new_app;

    explicit Layout(const fs::path& root) {
        parent = root / "Apps 'q' \"d\"";
        bundle = parent / "My \"Drive\" 'x'.app";
        // The old bundle has only old-marker and the new one only payload, so the tests can tell a
        // swap from a merge.
        write_file(bundle / "Contents" / "old-marker", "old");
        mount = root / "mount point";
        new_app = mount / "New App.app";
        // Already in place, because run_script starts after the point where the image has been
        // mounted.
        write_file(new_app / "Contents" / "payload", "new build");
        image = root / "it's here.dmg";
        write_file(image, "new build");
    }

    // A copy or a set-aside bundle that the script forgets next to the installed one shows up here
    // as an extra entry.
    std::vector<std::string> parent_entries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(parent))
            out.push_back(e.path().filename());
        return out;
    }
};

// pid is the process the script waits for and polls is how often it looks before giving up. Tests
// pass a dead pid to get straight to the swap.
harbex_test::ProcessResult run_script(const Layout& l, int pid, int polls, const Tools& tools) {
    return run_process(replace_command(tools, pid, l.new_app, l.bundle, l.mount, l.image, polls),
                       {}, 120);
}

}  // namespace

TEST(UpdateHandover, BundleRule) {
    using P = std::optional<fs::path>;
    // The path must end in NAME.app/Contents/MacOS/EXECUTABLE, in exactly this letter case, and
    // the result is cut after ".app". The cases below break one part each: the ending, the
    // folders, an empty NAME or a name that is not valid UTF-8.
    EXPECT_EQ(bundle_of("/Applications/Drive.app/Contents/MacOS/drive"),
              P("/Applications/Drive.app"));
    EXPECT_EQ(bundle_of("/a/b c.app/Contents/MacOS/x"), P("/a/b c.app"));
    EXPECT_EQ(bundle_of("/Applications/Drive.APP/Contents/MacOS/drive"), std::nullopt);
    EXPECT_EQ(bundle_of("/Applications/Drive.app/Contents/Resources/drive"), std::nullopt);
    EXPECT_EQ(bundle_of("/Applications/Drive.app/contents/MacOS/drive"), std::nullopt);
    EXPECT_EQ(bundle_of("/opt/drive/drive"), std::nullopt);
    EXPECT_EQ(bundle_of("/.app/Contents/MacOS/drive"), std::nullopt);
    EXPECT_EQ(bundle_of("Contents/MacOS/drive"), std::nullopt);
    EXPECT_EQ(bundle_of("/x/\xff.app/Contents/MacOS/drive"), std::nullopt);
    // This test binary does not run from a bundle.
    EXPECT_EQ(running_app_bundle(), std::nullopt);
}

// The address must be https, in any letter case and on any port. A true second argument refuses
// even an https address.
TEST(UpdateHandover, OnlyAnAuthenticatedReleaseMayReplaceTheApplication) {
    EXPECT_TRUE(release_authenticated("https://pan.example.com", false));
    EXPECT_TRUE(release_authenticated("HTTPS://pan.example.com:8443", false));
    EXPECT_FALSE(release_authenticated("https://pan.example.com", true));
    EXPECT_FALSE(release_authenticated("http://pan.example.com", false));
    EXPECT_FALSE(release_authenticated("not a url", false));
}

TEST(UpdateHandover, ReplaceScriptPassesShellcheck) {
    TempDir dir;
    // kReplaceScript has no interpreter line of its own, so one is put in front. With "-s sh"
    // shellcheck also reports constructs that plain sh lacks.
    write_file(dir / "finish.sh", "#!/bin/sh\n" + std::string(kReplaceScript));
    auto checked = run_process({"shellcheck", "-s", "sh", (dir / "finish.sh").string()});
    EXPECT_EQ(checked.exit_status, 0) << checked.stdout_text;
}

TEST(UpdateHandover, ReplaceScriptSwapsTheBundleAndRelaunches) {
    Stubs stubs;
    Layout l(stubs.dir.path());
    // The reader has to be running before the script starts: the stub opener blocks until the FIFO
    // is read, and run_script could then wait for it.
    auto opened = std::async(std::launch::async, [&] { return stubs.next_opened(); });
    auto run = run_script(l, dead_pid(), 300, stubs.paths);
    EXPECT_EQ(run.exit_status, 0);
    // The opener's argument tells the outcome: the bundle after a swap, the image after a failure.
    EXPECT_EQ(opened.get(), l.bundle.string());
    EXPECT_EQ(l.parent_entries(), std::vector<std::string>{l.bundle.filename()});
    EXPECT_EQ(read_file(l.bundle / "Contents" / "payload"), "new build");
    // The bundle is replaced as a whole, not copied over, so files that only the old version had
    // are gone.
    EXPECT_FALSE(fs::exists(l.bundle / "Contents" / "old-marker"));
    EXPECT_FALSE(fs::exists(l.image));
    EXPECT_FALSE(fs::exists(l.mount));
}

TEST(UpdateHandover, FailedSwapKeepsTheOldBundleAndShowsTheImage) {
    // A copy that fails (a full disk), and one whose result cannot be moved into place after
    // the old bundle was moved aside: either way the old bundle ends where it was.
    for (std::string ditto : {"ditto-full-disk", "ditto-lies"}) {
        // Each round gets new folders, so nothing the first failure leaves can hide or cause a
        // result in the second.
        Stubs stubs;
        Layout l(stubs.dir.path());
        Tools tools = stubs.paths;
        tools.ditto = (stubs.tools / ditto).string();
        auto opened = std::async(std::launch::async, [&] { return stubs.next_opened(); });
        auto run = run_script(l, dead_pid(), 300, tools);
        EXPECT_EQ(run.exit_status, 1) << ditto;
        EXPECT_EQ(opened.get(), l.image.string());
        EXPECT_EQ(l.parent_entries(), std::vector<std::string>{l.bundle.filename()}) << ditto;
        EXPECT_EQ(read_file(l.bundle / "Contents" / "old-marker"), "old") << ditto;
        // The image must survive a failure because it is what the user is shown; the mount point
        // is removed all the same.
        EXPECT_TRUE(fs::exists(l.image));
        EXPECT_FALSE(fs::exists(l.mount));
    }
}

TEST(UpdateHandover, ReplaceScriptGivesUpWhenTheApplicationNeverQuits) {
    Stubs stubs;
    Layout l(stubs.dir.path());
    auto opened = std::async(std::launch::async, [&] { return stubs.next_opened(); });
    // This test process stays alive: after two polls the script stops waiting.
    auto run = run_script(l, static_cast<int>(::getpid()), 2, stubs.paths);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(opened.get(), l.image.string());
    EXPECT_EQ(read_file(l.bundle / "Contents" / "old-marker"), "old");
    // The script gave up before any copy was tried.
    EXPECT_EQ(read_file(stubs.log).find("ditto"), std::string::npos);
}

namespace {

// Members are set up in the order they are declared: env must point at the data folder before
// install_macos looks for its mount point, and the later paths are built from stubs, data and
// layout.
struct InstallMacos : ::testing::Test {
    Stubs stubs;
    fs::path data = stubs.dir / "data dir";
    ScopedEnv env{"HARBEX_DATA_DIR", data.string()};
    fs::path mount = data / "updates" / "mount";
    Layout layout{stubs.dir.path()};
    fs::path image = data / "updates" / "2.0.0-Drive.dmg";

    std::vector<std::string> events;
    std::vector<int> exit_codes;  // the exits the application was asked for, in order
    Hooks hooks{[this](const nlohmann::ordered_json& p) { events.push_back(p.dump()); },
                [this](int c) { exit_codes.push_back(c); }};
    // The exit timer runs on this clock, so an exit happens only when a test advances it.
    harbex_test::ManualClock clock;

    // The executable's path alone decides whether the application counts as running from a bundle;
    // the file need not exist.
    HandoverOptions options(bool in_bundle) {
        HandoverOptions o;
        o.tools = stubs.paths;
        o.exit_timer = clock.timer();
        o.executable = in_bundle ? layout.bundle / "Contents" / "MacOS" / "drive"
                                 : stubs.dir / "bin" / "drive";
        // With the test's own pid the script would wait for the test to quit; a dead one lets it
        // swap at once.
        o.pid = dead_pid();
        return o;
    }

    void SetUp() override { write_file(image, "new build"); }
};

// Events are compared as text, so the order of the keys counts as well; ordered_json keeps them as
// they were inserted.
constexpr const char* kOpenEvent =
    R"({"message":"安装程序已打开","phase":"open","received":0,"total":null})";
constexpr const char* kQuitEvent =
    R"({"message":"正在退出并完成安装","phase":"open","received":0,"total":null})";

}  // namespace

TEST_F(InstallMacos, BundleIsReplacedAfterTheApplicationQuits) {
    // A mount point left by an earlier attempt is detached and removed first.
    write_file(mount / "stale", "x");
    auto opened = std::async(std::launch::async, [&] { return stubs.next_opened(); });
    auto r = install_macos(hooks, image, true, options(true));
    // Stops here with the error text on a failure, since reading the value of a failed result
    // would be invalid.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Handover::replace_after_exit);
    EXPECT_EQ(events, std::vector<std::string>{kQuitEvent});
    // The page is answered first; the application quits with 0 once 700 ms have passed.
    clock.advance(kExitDelay - std::chrono::milliseconds(1));
    EXPECT_TRUE(exit_codes.empty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(exit_codes, std::vector<int>{0});

    // This also waits for the script, which runs on after install_macos has returned. The checks
    // of the disk below must come after it.
    EXPECT_EQ(opened.get(), layout.bundle.string());
    EXPECT_EQ(read_file(layout.bundle / "Contents" / "payload"), "new build");
    EXPECT_FALSE(fs::exists(image));
    EXPECT_FALSE(fs::exists(mount));
    std::string log = read_file(stubs.log);
    // Position 0 means the log begins with these two calls, so the stale mount was detached before
    // the new attach.
    EXPECT_EQ(log.find("hdiutil detach " + mount.string() +
                       " -quiet -force\nhdiutil attach "
                       "-nobrowse -readonly -noautoopen -mountpoint " +
                       mount.string() + " " + image.string() + "\n"),
              0u)
        << log;
}

TEST_F(InstallMacos, UnauthenticatedReleaseIsOnlyOpenedForTheUser) {
    auto opened = std::async(std::launch::async, [&] { return stubs.next_opened(); });
    auto r = install_macos(hooks, image, false, options(true));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Handover::opened_for_user);
    EXPECT_EQ(opened.get(), image.string());
    EXPECT_EQ(events, std::vector<std::string>{kOpenEvent});
    // The application does run from a bundle here, so the false argument alone keeps it from being
    // replaced.
    EXPECT_EQ(read_file(layout.bundle / "Contents" / "old-marker"), "old");
    EXPECT_FALSE(fs::exists(stubs.log));      // nothing was mounted
    clock.advance(std::chrono::seconds(10));  // well past the moment a quitting one would exit
    EXPECT_TRUE(exit_codes.empty());
}

TEST_F(InstallMacos, WithoutBundleTheImageIsOpened) {
    auto opened = std::async(std::launch::async, [&] { return stubs.next_opened(); });
    // The release is authenticated this time; it is the missing bundle that leads to opening the
    // image.
    auto r = install_macos(hooks, image, true, options(false));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, Handover::opened_for_user);
    EXPECT_EQ(opened.get(), image.string());
    EXPECT_EQ(events, std::vector<std::string>{kOpenEvent});
    clock.advance(std::chrono::seconds(10));
    EXPECT_TRUE(exit_codes.empty());
}

TEST_F(InstallMacos, WithoutAnExitTimerTheApplicationQuitsAtOnce) {
    auto opened = std::async(std::launch::async, [&] { return stubs.next_opened(); });
    auto o = options(true);
    // Returning false says that no timer could be started. The hand-over must then ask for the
    // exit itself, or the script would wait for an application that never quits.
    o.exit_timer = [](std::chrono::milliseconds, std::function<void()>) { return false; };
    auto r = install_macos(hooks, image, true, o);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Handover::replace_after_exit);
    // No clock is advanced: the exit was asked for before install_macos returned.
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    // Reading the FIFO also releases the stub opener, which would otherwise stay blocked on it.
    EXPECT_EQ(opened.get(), layout.bundle.string());
}

TEST(ExitThread, RunsTheWorkOnItsOwnNamedThreadAfterTheDelay) {
    const auto delay = std::chrono::milliseconds(50);
    // The work has to be copyable, which a promise is not, so it is shared. The thread keeps it
    // alive even if the test returns early.
    auto ran = std::make_shared<std::promise<std::pair<std::string, std::chrono::nanoseconds>>>();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(exit_thread(delay, [ran, started] {
        // 15 characters and the closing zero, the longest thread name the system holds.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        ran->set_value({name, std::chrono::steady_clock::now() - started});
    }));
    auto result = ran->get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto [name, waited] = result.get();
    EXPECT_EQ(name, "harbex-update-e");  // the system keeps 15 bytes of "harbex-update-exit"
    // The start was taken before the thread was created, so the measured time cannot come out
    // shorter than the delay.
    EXPECT_GE(waited, delay);
}

TEST_F(InstallMacos, ChildrenInheritNothing) {
    // A descriptor left open without close-on-exec (as a listening socket might be) must not
    // reach the child, or a relaunched application could not bind the port again.
    int leaked = ::dup2(::open("/dev/null", O_RDONLY), 47);
    // A fixed, high number lets the script test for exactly this descriptor. dup2 never sets
    // close-on-exec on the copy.
    ASSERT_EQ(leaked, 47);
    write_tool(stubs.tools / "inspect",
               "p=/proc/$$\n"
               "if [ -e $p/fd/47 ]; then s=leaked; else s=clean; fi\n"
               "printf '%s %s %s %s %s\\n' $s \"$(cut -d' ' -f5 $p/stat)\" $$ "
               "\"$(readlink $p/fd/0)\" \"$(readlink $p/fd/2)\" > " +
                   quoted(stubs.opened) + "\n");
    Tools tools = stubs.paths;
    tools.opener = (stubs.tools / "inspect").string();
    auto report = std::async(std::launch::async, [&] { return stubs.next_opened(); });
    ASSERT_TRUE(open_installer(hooks, image, tools));
    std::string line = report.get();
    ::close(leaked);
    std::istringstream in(line);
    std::string state, group, pid, in_stream, err_stream;
    in >> state >> group >> pid >> in_stream >> err_stream;
    EXPECT_EQ(state, "clean") << line;
    // A process whose group id equals its own pid leads that group, so signals sent to the
    // application's group do not reach it.
    EXPECT_EQ(group, pid) << "a new process group";
    EXPECT_EQ(in_stream, "/dev/null");
    EXPECT_TRUE(err_stream.starts_with("pipe:")) << "what it says is read: " << err_stream;
}

TEST_F(InstallMacos, AnOpenerThatFailsIsAFailedHandOver) {
    struct Case {
        std::string script;
        std::string expected;
    };
    const std::string opener = (stubs.tools / "opener").string();
    // The error text is chosen in this order: what the opener wrote to its error stream, else its
    // exit status, else a note that it ended abnormally, as when killed by a signal.
    for (const auto& c : std::vector<Case>{
             {"echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
              "无法打开安装包: xdg-open: no method available for opening '" + image.string() + "'"},
             {"exit 4\n", "无法打开安装包: " + opener + " 退出状态 4"},
             {"kill -9 $$\n", "无法打开安装包: " + opener + " 异常结束"},
         }) {
        events.clear();
        write_tool(opener, c.script);
        Tools tools = stubs.paths;
        tools.opener = opener;
        auto opened = open_installer(hooks, image, tools);
        ASSERT_FALSE(opened) << c.script;
        EXPECT_EQ(opened.error(), c.expected);
        EXPECT_TRUE(events.empty()) << "nothing was opened";
    }
}

TEST_F(InstallMacos, AnAppImageIsMadeExecutableBeforeItIsHandedOver) {
    const fs::path app_image = data / "updates" / "harbex-2.0.0.AppImage";
    write_file(app_image, "ELF");
    fs::permissions(app_image, fs::perms(0644));
    // The stub tests the execute bit at the moment it is called, which proves the mode was changed
    // before the hand-over and not after it.
    write_tool(stubs.tools / "opener",
               "if [ -x \"$1\" ]; then s=runnable; else s=plain; fi\n"
               "printf '%s\\n' $s > " +
                   quoted(stubs.opened) + "\n");
    Tools tools = stubs.paths;
    tools.opener = (stubs.tools / "opener").string();
    auto seen = std::async(std::launch::async, [&] { return stubs.next_opened(); });
    ASSERT_TRUE(open_installer(hooks, app_image, tools));
    EXPECT_EQ(seen.get(), "runnable");
    // 0644 becomes 0755: execute is added for everyone and the other bits stay.
    EXPECT_EQ(fs::status(app_image).permissions(), fs::perms(0755));
    EXPECT_EQ(events, std::vector<std::string>{kOpenEvent});
    // Any other installer keeps the mode it was saved with.
    auto plain = std::async(std::launch::async, [&] { return stubs.next_opened(); });
    fs::permissions(image, fs::perms(0644));
    ASSERT_TRUE(open_installer(hooks, image, tools));
    EXPECT_EQ(plain.get(), "plain");
}

TEST_F(InstallMacos, Failures) {
    struct Case {
        std::string image_content;
        std::string tool;  // a tool made unstartable
        std::string expected;
    };
    // The image's content makes the attach fail or yield no application; a missing tool stops a
    // later or an earlier step. A mount tool that cannot start gives the same message as one that
    // refuses the image.
    for (const auto& c : std::vector<Case>{
             {"damaged", "", "无法挂载安装包"},
             {"no-app", "", "安装包里没有应用"},
             {"good", "nohup", "无法开始安装"},
             {"good", "hdiutil", "无法挂载安装包"},
         }) {
        events.clear();
        write_file(image, c.image_content);
        auto o = options(true);
        // nohup is needed only to start the replace script, so by then the image is mounted and
        // has to be detached again.
        if (c.tool == "nohup")
            o.tools.nohup = (stubs.tools / "missing").string();
        if (c.tool == "hdiutil")
            o.tools.hdiutil = (stubs.tools / "missing").string();
        auto r = install_macos(hooks, image, true, o);
        ASSERT_FALSE(r) << c.image_content;
        EXPECT_EQ(r.error(), c.expected);
        // A mount tool that cannot start leaves the folder; every other failure detaches it.
        EXPECT_EQ(fs::exists(mount), c.tool == "hdiutil") << c.expected;
        // Clears what a round left behind, so the next check of the mount point is about its own
        // round.
        fs::remove_all(mount);
    }

    // Outside a bundle the image goes to the opener. One that cannot be started has neither output
    // nor an exit status, so the system's error text is shown.
    auto o = options(false);
    o.tools.opener = (stubs.tools / "missing").string();
    auto r = install_macos(hooks, image, true, o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "无法打开安装包: No such file or directory");
}
