// The install command's body against a loopback service: progress events, the byte limit,
// redirects and dropped connections, the bearer token, the one-install guard and the hold on
// file fetches.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/text.hpp"
#include "support/env.hpp"
#include "support/http_fixture.hpp"
#include "support/manual_clock.hpp"
#include "support/update_state.hpp"
#include "sync/sync_gate.hpp"
#include "update/cleanup.hpp"
#include "update/download.hpp"
#include "update/install.hpp"

using namespace harbex_desktop;
using namespace harbex_desktop::update;
using harbex_test::Fault;
using harbex_test::HttpFixture;
using harbex_test::pattern;
using harbex_test::read_file;
using harbex_test::Reply;
using harbex_test::ScopedEnv;
using harbex_test::TempDir;
using harbex_test::write_file;
namespace fs = std::filesystem;

namespace {

constexpr const char* kRelease = "/harbex/api/v1/desktop/release";
// The last path segment matters: joined to the version it gives "2.0.0-Drive-2.0.0.dmg", so
// changing it means changing final_file, partial_file and the folder listings the tests expect.
constexpr const char* kInstaller = "/dl/Drive-2.0.0.dmg";

// EVP_Digest sets `len` to 32 for SHA-256, so the span covers just the written half of the 64-byte
// buffer and the result is 64 lower-case hex characters.
std::string sha256_hex(const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr);
    return text::hex_lower(std::span<const unsigned char>(out, len));
}

// Member order matters here. `dir` comes first because `env`, `updates` and the two file paths are
// computed from it. GoogleTest builds a new fixture object for each test, so event lists and exit
// counts do not carry over between tests.
struct Install : ::testing::Test {
    TempDir dir;
    ScopedEnv env{"HARBEX_DATA_DIR", (dir / "data").string()};
    fs::path updates = dir / "data" / "updates";
    fs::path final_file = updates / "2.0.0-Drive-2.0.0.dmg";
    fs::path partial_file = updates / "2.0.0-Drive-2.0.0.dmg.partial";
    HttpFixture server;

    // Guards `events`, because an install may append from its own thread while the test thread
    // waits for or takes events, as SecondInstallIsRefusedWhileOneRuns does.
    std::mutex mutex;
    std::condition_variable event_seen;
    std::vector<std::string> events;
    // The exit hook adds to this instead of ending the process, which lets a test show that no
    // exit was requested.
    std::atomic<int> exits{0};
    std::optional<bool> hold_during_open;  // the hold on file fetches as the installer opened
    // Flattens each progress event to "phase received total", plus the message when there is one,
    // so whole sequences compare as strings. For example, received 0 of 15 becomes "download 0
    // 15", and the final success event becomes "open 0 - 安装程序已打开".
    Hooks hooks{[this](const nlohmann::ordered_json& p) {
                    std::lock_guard lock(mutex);
                    // The flag has to be sampled inside the callback: once the install returns it
                    // has been released again, and a later read would see false.
                    if (p["phase"] == "open")
                        hold_during_open = sync_gate::HYDRATION_HOLD.load();
                    // A null total is written as "-", which keeps an unknown size apart from a
                    // size of 0.
                    std::string total = p["total"].is_null() ? "-" : p["total"].dump();
                    std::string line =
                        p["phase"].get<std::string>() + " " + p["received"].dump() + " " + total;
                    if (!p["message"].get<std::string>().empty())
                        line += " " + p["message"].get<std::string>();
                    events.push_back(line);
                    event_seen.notify_all();
                },
                [this](int) { ++exits; }};
    InstallOptions options;
    harbex_test::ManualClock clock;

    void SetUp() override {
        // Delayed exits run on the manual clock, so a test can move ten seconds ahead without
        // sleeping.
        options.handover.exit_timer = clock.timer();
        // The opener is replaced by a script that succeeds at once, so no real desktop program
        // starts. It needs the execute permission set on the next line to be runnable.
        write_file(dir / "tools" / "xdg-open", "#!/bin/sh\nexit 0\n");
        fs::permissions(dir / "tools" / "xdg-open", fs::perms::owner_all);
        options.handover.tools.opener = (dir / "tools" / "xdg-open").string();
        // This path lies outside any .app folder, so the hand-over just opens the installer and
        // the application keeps running. No file is created there.
        options.handover.executable = dir / "bin" / "drive";
    }

    // The hold is a global flag, so a test that stopped with it set would pass it on to the next
    // test in the same process.
    void TearDown() override { sync_gate::HYDRATION_HOLD.store(false); }

    // A newer release whose installer is `url` with the digest of `body`.
    void offer(const std::string& body, std::string url = "") {
        // The default address is on the same origin as the API, which is the case where the bearer
        // token accompanies the download.
        if (url.empty())
            url = server.url() + kInstaller;
        // Code 0 with an object in `data` is read as an envelope around the manifest. The platform
        // must match the build's own word, linux; otherwise the check would end without an
        // installer and no download would start.
        nlohmann::json reply = {
            {"code", 0},
            {"data",
             {{"version", "2.0.0"},
              {"build", 3},
              {"assets",
               nlohmann::json::array({nlohmann::json{
                   {"platform", "linux"}, {"url", url}, {"sha256", sha256_hex(body)}}})}}}};
        // Registering the same method and path again replaces the earlier reply, which the tests
        // rely on when they offer a second release.
        server.on("GET", kRelease, Reply::json(200, reply.dump()));
    }

    // Blocks until the install has finished. The state is built afresh for each call, but `hooks`
    // and `options` are shared, so a limit or clock set on `options` stays in force for later runs
    // in the same test.
    Result<std::string> run(std::optional<std::string> token = std::nullopt) {
        return install_with(hooks, *harbex_test::update_state(server.url(), token), options);
    }

    // True once an event equal to `line` has been sent; false after 20 s.
    bool wait_for_event(const std::string& line) {
        // The wait gives up the mutex while it sleeps, so the hook can append. The predicate
        // searches the whole list, so an event sent before the call counts too, unless
        // taken_events has already removed it.
        std::unique_lock lock(mutex);
        return event_seen.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(events.begin(), events.end(), line) != events.end();
        });
    }

    // Leaves the list empty, so each call returns just what was sent since the previous one and
    // tests with several runs can compare complete sequences.
    std::vector<std::string> taken_events() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }

    std::vector<std::string> files_in_updates() {
        std::vector<std::string> out;
        // With an error code, a folder that does not exist yields an empty list instead of an
        // exception. Subfolders are listed by name but not entered.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(updates, ec))
            out.push_back(e.path().filename());
        // Directory order is unspecified, so the names are sorted before they are compared.
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(Install, OneChunkGivesTheFixedEventSequence) {
    const std::string body = "installer bytes";
    offer(body);
    server.on("GET", kInstaller, Reply::text(200, body));
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "安装程序已打开。安装结束后会删除安装包。");
    // The body has 15 bytes and arrives as one chunk. The three download lines are the start, that
    // chunk and the closing report, so the last two are equal.
    EXPECT_EQ(taken_events(),
              (std::vector<std::string>{"download 0 15", "download 15 15", "download 15 15",
                                        "verify 15 15", "open 0 - 安装程序已打开"}));
    EXPECT_EQ(read_file(final_file), body);
    EXPECT_EQ(files_in_updates(),
              (std::vector<std::string>{"2.0.0-Drive-2.0.0.dmg", "install.lock"}));
    // Held while the installer was handed over; the application keeps running, so released.
    EXPECT_EQ(hold_during_open, true);
    EXPECT_FALSE(sync_gate::HYDRATION_HOLD.load());
    EXPECT_FALSE(INSTALLING.load());
    clock.advance(std::chrono::seconds(10));  // well past the moment a quitting one would exit
    EXPECT_EQ(exits.load(), 0);               // without a bundle the application keeps running
}

TEST_F(Install, ManyChunksAreThrottledByTheClock) {
    const std::uint64_t size = 4 * 1024 * 1024;
    offer(pattern(0, size));
    // The streamed bytes have to equal pattern(0, size), since the digest offered above is
    // computed from that pattern.
    server.on("GET", kInstaller, Reply::streamed(200, size));
    const std::string n = std::to_string(size);

    // A clock that never moves: only the first chunk reports.
    options.download.clock = [] { return std::chrono::nanoseconds(0); };
    ASSERT_TRUE(run());
    auto frozen = taken_events();
    // Five events: the start, the first chunk, the closing report, verify and open. The closing
    // report is sent even though the clock has not moved.
    ASSERT_EQ(frozen.size(), 5u);
    EXPECT_EQ(frozen[0], "download 0 " + n);
    EXPECT_NE(frozen[1], "download " + n + " " + n);  // an early chunk, not the whole body
    EXPECT_EQ(frozen[2], "download " + n + " " + n);
    EXPECT_EQ(frozen[3], "verify " + n + " " + n);

    // A clock that jumps a second per reading: every chunk reports, counts rising to the end.
    std::int64_t t = 0;
    options.download.clock = [&t] { return std::chrono::nanoseconds(t += 1'000'000'000); };
    ASSERT_TRUE(run());
    auto every = taken_events();
    ASSERT_GT(every.size(), 6u);
    std::uint64_t last = 0;
    // With n chunks the list holds n + 4 events, so the indexes 1 to n visited here are exactly
    // the chunk reports. The start is skipped in front, and the closing report, verify and open at
    // the end.
    for (std::size_t i = 1; i + 3 < every.size(); ++i) {
        // "download " is nine characters long, and stoull stops at the space before the total.
        auto received = std::stoull(every[i].substr(9));
        EXPECT_GT(received, last);
        last = received;
    }
    EXPECT_EQ(last, size);
}

TEST_F(Install, ByteLimitExactlyAndOneMore) {
    // The limit is inclusive: 65536 bytes are accepted and 65537 are refused.
    options.download.byte_limit = 64 * 1024;
    offer(pattern(0, 64 * 1024));
    server.on("GET", kInstaller, Reply::streamed(200, 64 * 1024));
    ASSERT_TRUE(run());
    // Drops the events of the successful run, whose verify line would otherwise fail the loop
    // below.
    taken_events();

    offer(pattern(0, 64 * 1024 + 1));
    server.on("GET", kInstaller, Reply::streamed(200, 64 * 1024 + 1));
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "安装包过大，已停止下载");
    auto seen = taken_events();
    EXPECT_EQ(seen.back(), "error 0 - 安装包过大，已停止下载");
    for (const auto& e : seen)
        EXPECT_FALSE(e.starts_with("verify")) << e;
    // The installer saved by the first run is gone as well, because an install clears leftovers
    // before it downloads.
    EXPECT_EQ(files_in_updates(), std::vector<std::string>{"install.lock"});
}

TEST_F(Install, RefusedRepliesLeaveNoFile) {
    offer("x");
    struct Case {
        Reply reply;
        std::string expected;
    };
    for (const auto& c : std::vector<Case>{
             {Reply::text(302, "", {{"Location", server.url() + "/elsewhere.dmg"}}),
              "安装包地址发生了跳转，已停止下载"},
             {Reply::text(404, "missing"), "安装包下载失败"},
             {Reply::text(500, "broken"), "安装包下载失败"},
             {Reply::failing(Fault::reset_before_headers), "安装包下载失败"},
         }) {
        server.on("GET", kInstaller, c.reply);
        auto r = run();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.expected);
        // The single error event shows that the reply is judged before the first download event is
        // sent.
        EXPECT_EQ(taken_events(), std::vector<std::string>{"error 0 - " + c.expected});
        EXPECT_EQ(files_in_updates(), std::vector<std::string>{"install.lock"});
    }
    EXPECT_EQ(server.requests("GET", "/elsewhere.dmg").size(), 0u);  // the redirect not followed
    EXPECT_FALSE(sync_gate::HYDRATION_HOLD.load());
}

TEST_F(Install, DroppedConnectionLeavesNoPartialFile) {
    const std::string body(1000, 'z');
    offer(body);
    Reply dropped = Reply::text(200, body);
    dropped.fault = Fault::close_mid_body;
    // The reply announces 1000 bytes but the connection closes after 100, so the short body has to
    // be reported as a failed download and not go on to the digest check.
    dropped.fault_offset = 100;
    server.on("GET", kInstaller, dropped);
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "安装包下载失败");
    EXPECT_FALSE(fs::exists(partial_file));
    EXPECT_EQ(files_in_updates(), std::vector<std::string>{"install.lock"});
}

TEST_F(Install, NextInstallRemovesLeftoversFirst) {
    write_file(partial_file, "left from a crash");
    // Stray files of other versions are removed along with the partial file, while the folder
    // `mount` created next survives with its content.
    write_file(updates / "1.0.0-old.AppImage", "old");
    write_file(updates / "mount" / "keep", "");
    const std::string body = "fresh";
    offer(body);
    server.on("GET", kInstaller, Reply::text(200, body));
    ASSERT_TRUE(run());
    EXPECT_EQ(files_in_updates(),
              (std::vector<std::string>{"2.0.0-Drive-2.0.0.dmg", "install.lock", "mount"}));
}

TEST_F(Install, BearerTokenGoesOnlyToTheApiOrigin) {
    HttpFixture elsewhere;
    const std::string body = "bytes";
    elsewhere.on("GET", kInstaller, Reply::text(200, body));
    server.on("GET", kInstaller, Reply::text(200, body));

    offer(body);
    // The spaces around the token are trimmed, as the header checked below shows.
    ASSERT_TRUE(run(" secret-token "));
    offer(body, elsewhere.url() + kInstaller);
    ASSERT_TRUE(run(" secret-token "));
    // This reaches the same fixture on the same port under another host name, so the request is
    // recorded by `server` although its origin differs from the API's.
    offer(body, "http://localhost:" + std::to_string(server.port()) + kInstaller);
    ASSERT_TRUE(run(" secret-token "));
    offer(body);
    ASSERT_TRUE(run());

    auto on_api = server.requests("GET", kInstaller);
    // Runs one, three and four reached this server; the second went to `elsewhere`.
    ASSERT_EQ(on_api.size(), 3u);
    EXPECT_EQ(on_api[0].header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(on_api[1].header("Authorization"), std::nullopt);  // localhost is another host
    EXPECT_EQ(on_api[2].header("Authorization"), std::nullopt);  // signed out
    auto other = elsewhere.requests("GET", kInstaller);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].header("Authorization"), std::nullopt);
    // The release queries carried the token whenever signed in.
    EXPECT_EQ(server.requests("GET", kRelease)[0].header("Authorization"), "Bearer secret-token");
}

TEST_F(Install, DigestMismatchAndTheEmptyBody) {
    offer("the real installer");
    server.on("GET", kInstaller, Reply::text(200, "a tampered installer"));
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "安装包校验不一致，已删除下载");
    // Both the body and its announced length are 20 bytes, so nothing but the digest can reveal
    // the difference.
    EXPECT_EQ(taken_events(),
              (std::vector<std::string>{"download 0 20", "download 20 20", "download 20 20",
                                        "verify 20 20", "error 0 - 安装包校验不一致，已删除下载"}));
    EXPECT_EQ(files_in_updates(), std::vector<std::string>{"install.lock"});

    // An empty body announcing 0, and one announcing nothing: `total` stays null.
    Reply unannounced = Reply::text(200, "");
    unannounced.close_delimited = true;
    // The release still names the digest of "the real installer", so both empty bodies fail
    // verification. No chunk arrives, which leaves two download events instead of three.
    for (const Reply& empty : {Reply::text(200, ""), unannounced}) {
        server.on("GET", kInstaller, empty);
        EXPECT_FALSE(run());
        EXPECT_EQ(taken_events(),
                  (std::vector<std::string>{"download 0 -", "download 0 -", "verify 0 -",
                                            "error 0 - 安装包校验不一致，已删除下载"}));
    }
    // With the digest of empty input on offer, the same empty reply passes: an empty body is not
    // refused for being empty.
    offer("");
    EXPECT_TRUE(run());  // the release named the digest of empty input
}

TEST_F(Install, FolderAtTheFinalName) {
    // A non-empty folder occupies the final name, so the finished download cannot be moved there.
    // The clean-up before the download leaves the folder alone too.
    write_file(final_file / "something", "x");
    const std::string body = "bytes";
    offer(body);
    server.on("GET", kInstaller, Reply::text(200, body));
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "无法保存安装包");
    EXPECT_FALSE(fs::exists(partial_file));
    EXPECT_TRUE(fs::exists(final_file / "something"));
}

TEST_F(Install, NothingNewerAndCheckFailures) {
    // The build is absent and counts as 0, so 1.0.0 is not newer than the running 1.0.0 build 1.
    server.on("GET", kRelease, Reply::json(200, R"({"code":0,"data":{"version":"1.0.0"}})"));
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "当前已是最新版本");
    EXPECT_EQ(taken_events(), std::vector<std::string>{"error 0 - 当前已是最新版本"});
    // The updates folder is not created until there is something to download.
    EXPECT_FALSE(fs::exists(updates));

    server.on("GET", kRelease, Reply::json(200, R"({"code":7,"message":"渠道维护中"})"));
    auto failed = run();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "渠道维护中");
    EXPECT_EQ(taken_events(), std::vector<std::string>{"error 0 - 渠道维护中"});
}

TEST_F(Install, SecondInstallIsRefusedWhileOneRuns) {
    const std::string body(1000, 'q');
    offer(body);
    Reply slow = Reply::text(200, body);
    // The server sends 10 of the 1000 bytes and then holds the connection until release_stalls,
    // which keeps the first install running for as long as the test needs.
    slow.fault = Fault::stall_mid_body;
    slow.fault_offset = 10;
    server.on("GET", kInstaller, slow);

    Result<std::string> first = fail("not run");
    std::thread runner([&] { first = run(); });
    ASSERT_TRUE(server.wait_for_stalled(1));
    // The stall shows just what the server has done, so the test also waits for the client's own
    // first event before it relies on the partial file.
    ASSERT_TRUE(wait_for_event("download 0 1000"));  // the partial file exists
    auto second = run();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "正在下载安装包");
    // Both runs report through the same hooks, so an error event from the refused one would look
    // like a failure of the download in progress.
    for (const auto& e : taken_events())
        EXPECT_FALSE(e.starts_with("error")) << e;
    // A second instance starting now leaves the running download alone.
    EXPECT_TRUE(sweep_downloads(updates).empty());
    EXPECT_TRUE(fs::exists(partial_file));

    server.release_stalls();
    // `first` is written on the runner thread, so it may be read only after this join.
    runner.join();
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(taken_events().back(), "open 0 - 安装程序已打开");
    EXPECT_FALSE(INSTALLING.load());
}

TEST_F(Install, FailedHandOverClearsTheHold) {
    const std::string body = "bytes";
    offer(body);
    server.on("GET", kInstaller, Reply::text(200, body));
    // An opener that does not exist makes the hand-over itself fail, after the download has been
    // verified and saved.
    options.handover.tools.opener = (dir / "tools" / "missing-opener").string();
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "无法打开安装包: No such file or directory");
    EXPECT_EQ(taken_events().back(), "error 0 - 无法打开安装包: No such file or directory");
    EXPECT_FALSE(sync_gate::HYDRATION_HOLD.load());
    EXPECT_TRUE(fs::exists(final_file));  // kept for the next clean-up
}

TEST_F(Install, UnauthenticatedReleaseNeverReplacesTheBundle) {
    // Running from a bundle, but the release came over plain http: the installer is only opened.
    options.handover.executable = dir / "Drive.app" / "Contents" / "MacOS" / "drive";
    // With no hdiutil at this path, an attempt to mount the image and replace the bundle could not
    // succeed, so the expected success comes from opening the installer.
    options.handover.tools.hdiutil = (dir / "tools" / "no-hdiutil").string();
    const std::string body = "bytes";
    offer(body);
    server.on("GET", kInstaller, Reply::text(200, body));
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "安装程序已打开。安装结束后会删除安装包。");
    EXPECT_EQ(taken_events().back(), "open 0 - 安装程序已打开");
    EXPECT_FALSE(fs::exists(updates / "mount"));
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(exits.load(), 0);
    EXPECT_FALSE(sync_gate::HYDRATION_HOLD.load());
}
