// The real shell binary's start-up: uninstall arguments, the single-instance guard, no display.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/sys/listener.hpp"
#include "support/env.hpp"

using harbex_test::run_process;

namespace {

const std::string kShell = HARBEX_SHELL_BINARY;

// Keeps a loopback port (by default the app's, 127.0.0.1:17321) taken for the scope.
struct PortHolder {
    harbex_desktop::platform::Listener listener;
    // A failed bind leaves the listener as default-constructed, without a throw. Tests that need
    // the port to be held by this process check valid() themselves.
    explicit PortHolder(std::uint16_t port = 17321, const std::string& address = "127.0.0.1") {
        auto bound = harbex_desktop::platform::Listener::bind(address, port);
        if (bound)
            listener = std::move(*bound);
    }
};

}  // namespace

// The port need not be held by this test: if another program has it, a shell that went on to bind
// would fail just the same. Both argument orders are tried, so the cleanup flag has to count
// wherever it stands.
TEST(Startup, UninstallCleanupExitsAtOnce) {
    PortHolder port;  // proves nothing else ran: binding would fail with status 2
    harbex_test::TempDir dir;
    for (auto args :
         std::vector<std::vector<std::string>>{{kShell, "--uninstall-cleanup"},
                                               {kShell, "--delete-cache", "--uninstall-cleanup"},
                                               {kShell, "--uninstall-cleanup", "--delete-cache"}}) {
        auto r = run_process(args, {"HARBEX_DATA_DIR=" + dir.path().string()});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.stderr_text, "");
    }
    // An ordinary start saves a device_id in the data folder, so its absence shows that the
    // identity was not created.
    EXPECT_FALSE(std::filesystem::exists(dir / "device_id"));
}

TEST(Startup, PortTakenIsReportedWithStatus2) {
    PortHolder port;
    ASSERT_TRUE(port.listener.valid()) << "127.0.0.1:17321 is in use by another program";
    // These starts must all reach the port check: --delete-cache alone does not end the run early,
    // and the capital U makes the last argument something other than the cleanup flag.
    for (auto args : std::vector<std::vector<std::string>>{
             {kShell}, {kShell, "--delete-cache"}, {kShell, "--Uninstall-cleanup"}}) {
        auto r = run_process(args);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(
            r.stderr_text,
            "本地端口 127.0.0.1:17321 被占用：Address already in use。请先退出已经打开的云盘。\n");
    }
}

// The document server's origin is bound beside the app's on a loopback host of its own, before
// anything loads: without it the shell does not start.
TEST(Startup, DocumentPortTakenIsReportedWithStatus2) {
    PortHolder port(17322, "127.0.0.2");
    ASSERT_TRUE(port.listener.valid()) << "127.0.0.2:17322 is in use by another program";
    auto r = run_process({kShell});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(
        r.stderr_text,
        "本地端口 127.0.0.2:17322 被占用：Address already in use。请先退出已经打开的云盘。\n");
}

TEST(Startup, NoDisplayIsABuildFailure) {
    // A bare name removes the variable from the child's environment. Both go, because either one
    // could lead to a display.
    auto r = run_process({kShell}, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(r.exit_status, 2);
    // The status is 2 for a taken port as well, so the text is what tells the two failures apart.
    EXPECT_NE(r.stderr_text.find("无法打开图形界面"), std::string::npos);
}

TEST(Startup, TemporaryFilesOfInterruptedWritesGoAtTheNextStart) {
    harbex_test::TempDir dir;
    const auto data = dir / "data", home = dir / "home", ledger = dir / "local" / "harbex";
    // Each has the full shape: a dot, a name, a dot, twelve lowercase hex digits and ".tmp". They
    // cover the data folder, the home folder and the harbex folder under LOCALAPPDATA.
    const std::vector<std::filesystem::path> leftovers{
        data / ".device_id.0123456789ab.tmp", data / ".close-action.txt.abcdef012345.tmp",
        home / ".conflicts.txt.00ff00ff00ff.tmp", ledger / ".local-sync.txt.9a8b7c6d5e4f.tmp"};
    // Near misses that must stay: no leading dot or digits, uppercase hex, eleven digits instead
    // of twelve, an empty name between the dots, and two ordinary files.
    const std::vector<std::filesystem::path> others{
        data / "notes.tmp",          data / ".x.0123456789AB.tmp", data / ".x.0123456789a.tmp",
        data / "..0123456789ab.tmp", data / "device_id",           home / "conflicts.txt"};
    for (const auto& p : leftovers)
        harbex_test::write_file(p, "cut short");
    for (const auto& p : others)
        harbex_test::write_file(p, "mine");
    // The name fits the leftover pattern, but it is a folder, and only files may go.
    std::filesystem::create_directories(data / ".folder.0123456789ab.tmp");
    // Without a display the shell ends after its start-up checks, before any window.
    auto r = run_process(
        {kShell}, {"DISPLAY", "WAYLAND_DISPLAY", "HARBEX_DATA_DIR=" + data.string(),
                   "HARBEX_HOME=" + home.string(), "LOCALAPPDATA=" + (dir / "local").string()});
    EXPECT_EQ(r.exit_status, 2) << r.stderr_text;
    for (const auto& p : leftovers)
        EXPECT_FALSE(std::filesystem::exists(p)) << p;
    for (const auto& p : others)
        EXPECT_EQ(harbex_test::read_file(p), "mine") << p;
    EXPECT_TRUE(std::filesystem::is_directory(data / ".folder.0123456789ab.tmp"));
}
