// The pause gate with its byte meters, the hold on file fetches, and the mount status.

#include <gtest/gtest.h>

#include "core/product.hpp"
#include "support/env.hpp"
#include "sync/mount.hpp"
#include "sync/sync_drive.hpp"
#include "sync/sync_gate.hpp"

using namespace harbex_desktop;
using namespace std::chrono_literals;
using sync_gate::Clock;
using sync_gate::Meter;

namespace {

// A clock the test moves by hand.
struct ManualClock {
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1000);
    sync_gate::ClockFn previous;
    ManualClock() {
        previous = sync_gate::set_clock([this] { return now; });
    }
    ~ManualClock() { sync_gate::set_clock(previous); }
};

// A fresh gate reading its flag from a fresh data folder.
class Gate : public ::testing::Test {
  protected:
    harbex_test::TempDir dir;
    harbex_test::ScopedEnv data{"HARBEX_DATA_DIR", (dir / "data").string()};
    harbex_test::ScopedEnv local{"LOCALAPPDATA", std::nullopt};
    harbex_test::ScopedEnv home{"HOME", dir.path().string()};
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        sync_gate::HYDRATION_HOLD = false;
        mount::set_notice("");
    }
    static void reset() {
        sync_gate::GATE.with([](sync_gate::Gate& g) { g = sync_gate::Gate{}; });
    }
};

TEST_F(Gate, ReadsThePausedFlagOnceFromItsFile) {
    struct Case {
        std::optional<std::string> content;
        bool paused;
    };
    for (const auto& c : std::vector<Case>{{"1", true},
                                           {"1\n", true},
                                           {"  1 ", true},
                                           {"0", false},
                                           {"true", false},
                                           {"11", false},
                                           {"", false},
                                           {std::nullopt, false}}) {
        reset();
        std::filesystem::remove_all(dir / "data");
        if (c.content)
            harbex_test::write_file(dir / "data" / "sync-paused.txt", *c.content);
        EXPECT_EQ(sync_gate::paused(), c.paused) << c.content.value_or("(no file)");
        // Later changes by other programs are not seen.
        harbex_test::write_file(dir / "data" / "sync-paused.txt", c.paused ? "0" : "1");
        EXPECT_EQ(sync_gate::paused(), c.paused);
    }
}

TEST_F(Gate, SetPausedPersistsOneByteAndCreatesTheFolder) {
    ASSERT_FALSE(std::filesystem::exists(dir / "data"));
    sync_gate::set_paused(true);
    EXPECT_TRUE(sync_gate::paused());
    EXPECT_EQ(harbex_test::read_file(dir / "data" / "sync-paused.txt"), "1");
    sync_gate::set_paused(false);
    EXPECT_EQ(harbex_test::read_file(dir / "data" / "sync-paused.txt"), "0");

    // A folder that cannot be made leaves only the in-memory flag changed.
    harbex_test::ScopedEnv blocked{"HARBEX_DATA_DIR",
                                   (dir / "data" / "sync-paused.txt" / "x").string()};
    sync_gate::set_paused(true);
    EXPECT_TRUE(sync_gate::paused());
}

TEST_F(Gate, MeterSpreadsBytesOverOneSecondWindows) {
    ManualClock clock;
    Meter m;
    // Fits: no wait, and still no window.
    EXPECT_EQ(sync_gate::reserve_meter(m, 600, 1000), 0ms);
    EXPECT_EQ(m.used, 600u);
    EXPECT_FALSE(m.window_start);
    // However much later, the overflow waits a full second and opens the window after it.
    clock.now += 5s;
    EXPECT_EQ(sync_gate::reserve_meter(m, 600, 1000), 1000ms);
    EXPECT_EQ(m.used, 600u);
    EXPECT_EQ(m.window_start, clock.now + 1000ms);
    // Inside a future window: waits until it starts while the bytes fit.
    clock.now += 300ms;
    EXPECT_EQ(sync_gate::reserve_meter(m, 400, 1000), 700ms);
    EXPECT_EQ(m.used, 1000u);
    // And one more byte pushes past it by a second.
    EXPECT_EQ(sync_gate::reserve_meter(m, 1, 1000), 1700ms);
    EXPECT_EQ(m.used, 1u);
    EXPECT_EQ(m.window_start, clock.now + 1700ms);
}

TEST_F(Gate, MeterChargesTheSurplusOfAnOversizedReservation) {
    ManualClock clock;
    Meter m;
    EXPECT_EQ(sync_gate::reserve_meter(m, 2500, 1000), 2500ms);
    EXPECT_EQ(m.used, 500u);
    EXPECT_EQ(m.window_start, clock.now + 2500ms);
    EXPECT_EQ(sync_gate::reserve_meter(m, 400, 1000), 2500ms);
    EXPECT_EQ(m.used, 900u);

    // A window that ended: the reservation waits only its surplus (plus a second when oversized).
    Meter open;
    open.window_start = clock.now - 2s;
    open.used = 999;
    EXPECT_EQ(sync_gate::reserve_meter(open, 500, 1000), 0ms);
    EXPECT_EQ(open.used, 500u);
    EXPECT_EQ(open.window_start, clock.now);
    clock.now += 1500ms;
    EXPECT_EQ(sync_gate::reserve_meter(open, 1500, 1000), 1500ms);

    // Inside an open window that overflows: the rest of the window.
    Meter inside;
    inside.window_start = clock.now - 250ms;
    inside.used = 800;
    EXPECT_EQ(sync_gate::reserve_meter(inside, 300, 1000), 750ms);
    EXPECT_EQ(inside.used, 300u);
}

TEST_F(Gate, NothingToMeterWaitsNothingAndReadsNoClock) {
    int reads = 0;
    auto previous = sync_gate::set_clock([&] {
        ++reads;
        return Clock::now();
    });
    Meter m;
    EXPECT_EQ(sync_gate::reserve_meter(m, 0, 1000), 0ms);
    EXPECT_EQ(sync_gate::reserve_meter(m, 5000, 0), 0ms);
    EXPECT_EQ(m.used, 0u);
    EXPECT_FALSE(m.window_start);
    // No limit is set anywhere: uploads pass at once.
    EXPECT_EQ(sync_gate::reserve_upload(1 << 30), 0ms);
    EXPECT_EQ(sync_gate::reserve_download(1 << 30), 0ms);
    EXPECT_EQ(reads, 0);
    sync_gate::set_clock(previous);

    // With a limit, the upload meter is the gate's own.
    ManualClock clock;
    sync_gate::lock([](sync_gate::Gate& g) { g.upload_limit = 1000; });
    EXPECT_EQ(sync_gate::reserve_upload(2500), 2500ms);
    EXPECT_EQ(sync_gate::lock([](sync_gate::Gate& g) { return g.upload.used; }), 500u);
    EXPECT_EQ(sync_gate::lock([](sync_gate::Gate& g) { return g.download.used; }), 0u);
}

TEST_F(Gate, SaturatesInsteadOfOverflowing) {
    ManualClock clock;
    Meter m;
    m.used = UINT64_MAX - 1;
    auto wait = sync_gate::reserve_meter(m, UINT64_MAX, 1);
    EXPECT_GT(wait, std::chrono::hours(24 * 365));
    EXPECT_EQ(m.used, 0u);
}

TEST_F(Gate, FetchesWaitForThePauseAndTheUpdaterHold) {
    auto state = std::make_shared<state::ShellState>(config::Config{}, nullptr, std::nullopt, "ua",
                                                     "dv_test", "Desktop", std::nullopt);
    sync_drive::Drive drive(state);
    EXPECT_TRUE(drive.allow_fetch());
    sync_gate::set_paused(true);
    EXPECT_FALSE(drive.allow_fetch());
    sync_gate::HYDRATION_HOLD.store(true, std::memory_order_release);
    sync_gate::set_paused(false);
    EXPECT_FALSE(drive.allow_fetch());
    sync_gate::HYDRATION_HOLD.store(false, std::memory_order_release);
    EXPECT_TRUE(drive.allow_fetch());
}

TEST_F(Gate, NoticeIsStoredTrimmed) {
    mount::set_notice("  \n 当前没有网络  \t\n");
    EXPECT_EQ(mount::current_notice(), "当前没有网络");
    mount::set_notice(" \u3000\n");
    EXPECT_EQ(mount::current_notice(), "");
}

TEST_F(Gate, MountStatusKeysAndSummary) {
    mount::set_notice("当前没有网络，显示的是上次打开过的目录");
    sync_gate::set_paused(true);
    // A recorded root that is a file, not a folder, gives way to the default root.
    harbex_test::write_file(dir / "data" / "a-file", "x");
    harbex_test::write_file(dir / "data" / "sync-root.txt", (dir / "data" / "a-file").string());
    auto status = mount::current_status(0, 21474836480ull);
    EXPECT_EQ(status.root_path, product::desired_root().string());
    EXPECT_EQ(
        status.to_json().dump(),
        R"({"can_mount":false,"connected":false,"platform":"linux","root_path":")" +
            product::desired_root().string() +
            R"(","cache_used":0,"cache_limit":21474836480,"blockers":["当前系统不支持在资源管理器中使用云盘"],"notice":"当前没有网络，显示的是上次打开过的目录","paused":true})");
    EXPECT_EQ(status.summary(), "暂时不可用：当前系统不支持在资源管理器中使用云盘");

    // The other rules of the summary, for a platform that can mount.
    mount::MountStatus s;
    s.root_path = "/r";
    s.can_mount = true;
    s.connected = true;
    EXPECT_EQ(s.summary(), "已连接 /r");
    s.connected = false;
    EXPECT_EQ(s.summary(), "尚未连接，文件还不会出现 /r");
    s.can_mount = false;
    EXPECT_EQ(s.summary(), "尚未连接 /r");
    s.blockers = {"一", "二"};
    EXPECT_EQ(s.summary(), "暂时不可用：一；二");
}

TEST_F(Gate, ResumingClearsOnlyThePauseNotice) {
    // Without a session the background task sends nothing; only the local effects are checked.
    auto state = std::make_shared<state::ShellState>(config::Config{}, nullptr, std::nullopt, "ua",
                                                     "dv_test", "Desktop", std::nullopt);
    mount::set_notice(std::string(mount::kPauseNotice));
    sync_drive::set_sync_paused(state, true);
    EXPECT_TRUE(sync_gate::paused());
    EXPECT_EQ(mount::current_notice(), mount::kPauseNotice);
    mount::set_notice("文件下载失败，请检查网络");
    sync_drive::set_sync_paused(state, false);
    EXPECT_EQ(mount::current_notice(), "文件下载失败，请检查网络");
    mount::set_notice(std::string(mount::kPauseNotice));
    sync_drive::set_sync_paused(state, false);
    EXPECT_EQ(mount::current_notice(), "");
    EXPECT_EQ(harbex_test::read_file(dir / "data" / "sync-paused.txt"), "0");
}

}  // namespace
