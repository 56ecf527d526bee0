// System notifications: what is announced, how texts are cleaned, and the real child process.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "shell/os_notice.hpp"
#include "support/env.hpp"

using namespace harbex_desktop::os_notice;
using harbex_test::ScopedEnv;
using harbex_test::TempDir;

namespace {

// A notify-send stand-in that appends its arguments, one per line, then a separator.
struct FakeNotifySend {
    TempDir dir;
    std::optional<ScopedEnv> path;
    explicit FakeNotifySend(int exit_code = 0) {
        harbex_test::write_file(dir / "notify-send",
                                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                                    (dir / "log").string() + "\"\necho --- >> \"" +
                                    (dir / "log").string() + "\"\nexit " +
                                    std::to_string(exit_code) + "\n");
        ::chmod((dir / "notify-send").c_str(), 0755);
        path.emplace("PATH", dir.path().string() + ":/usr/bin:/bin");
    }
    std::string log() const { return harbex_test::read_file(dir / "log"); }
    // Waits (bounded) until `n` notifications were recorded.
    std::string wait_for(std::size_t n) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string text;
        while (std::chrono::steady_clock::now() < deadline) {
            text = log();
            std::size_t count = 0;
            for (std::size_t at = 0; (at = text.find("---\n", at)) != std::string::npos; at += 4)
                ++count;
            if (count >= n)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }
};

ShareNote note(std::string id, std::string title = "", std::string content = "") {
    return ShareNote{std::move(id), std::move(title), std::move(content)};
}

}  // namespace

TEST(Notices, SharesAnnouncedOnlyOncePrimedAndWanted) {
    std::set<std::string> known;
    EXPECT_TRUE(take_shares(known, false, {note("1", "A", "B")}, true).empty());  // first poll
    auto one = take_shares(known, true, {note("1"), note("2", "A", "B")}, true);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].key, "share:2");
    EXPECT_EQ(one[0].title, "新分享");
    EXPECT_EQ(one[0].body, "A：B");

    auto two = take_shares(known, true, {note("3"), note("4")}, true);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].key, "share:3");
    EXPECT_EQ(two[0].body, "收到 2 条新分享");
    EXPECT_TRUE(take_shares(known, true, {note("3"), note("4")}, true).empty());

    EXPECT_TRUE(take_shares(known, true, {note("5", "x")}, false).empty());  // preference off
    EXPECT_TRUE(take_shares(known, true, {note("5", "x")}, true).empty());   // recorded meanwhile
}

TEST(Notices, ShareBodies) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"A", "B", "A：B"},
        {"A", "A", "A"},
        {" A ", "", "A"},
        {"", "B", "B"},
        {" ", "", "收到新的分享"}};
    for (const auto& [title, content, body] : cases) {
        std::set<std::string> known{"share:seed"};
        auto alerts = take_shares(known, true, {note("n", title, content)}, true);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].body, body);
    }
}

TEST(Notices, ShareItemFilter) {
    using nlohmann::json;
    EXPECT_TRUE(shares_from(json{{"type", "share.inbox"}, {"id", "s1"}, {"title", "t"}}));
    EXPECT_FALSE(shares_from(json{{"type", "share.inbox"}, {"id", 12}}));
    EXPECT_FALSE(shares_from(json{{"type", "share.inbox"}, {"id", "  "}}));
    EXPECT_FALSE(shares_from(json{{"type", "comment"}, {"id", "s1"}}));
    auto n =
        shares_from(json{{"type", "share.inbox"}, {"id", "s1"}, {"title", 5}, {"content", "c"}});
    ASSERT_TRUE(n);
    EXPECT_EQ(n->title, "");
    EXPECT_EQ(n->content, "c");
}

TEST(Notices, CleanText) {
    EXPECT_EQ(clean_text("  a\nb\tc\u0085d  ", 80), "a b c d");
    EXPECT_EQ(clean_text(std::string(100, 'x'), 80), std::string(80, 'x'));
    EXPECT_EQ(clean_text("\n\t \x01", 80), "");
    std::string wide;
    for (int i = 0; i < 40; ++i)
        wide += "云";
    EXPECT_EQ(clean_text(wide, 32).size(), 32u * 3);
}

TEST(Notices, DisplayPassesTextsAsArguments) {
    FakeNotifySend fake;
    ASSERT_TRUE(display("-t \"x\"", "a \\ \"b\" $(id)").ok());
    EXPECT_EQ(fake.log(), "--\n-t \"x\"\na \\ \"b\" $(id)\n---\n");

    FakeNotifySend failing(1);
    auto failed = display("t", "b");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "系统通知没有发出");
}

TEST(Notices, SyncFailuresShownOncePerTextUntilReleased) {
    FakeNotifySend fake;
    ScopedEnv data("HARBEX_DATA_DIR", fake.dir.path().string());
    sync_failed("同步已暂停");  // paused texts never raise anything
    sync_failed("  列表失败：无法连接\n云端 ");
    sync_failed("列表失败：无法连接 云端");  // the same text once cleaned
    sync_failed("sentinel one");
    auto count = [](const std::string& log, const std::string& entry) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = log.find(entry, at)) != std::string::npos;
             at += entry.size())
            ++n;
        return n;
    };
    const std::string failure = "--\n汀岚云盘\n列表失败：无法连接 云端\n---\n";
    std::string log = fake.wait_for(2);  // each notice runs on its own thread: any order
    EXPECT_EQ(count(log, failure), 1u) << log;
    EXPECT_EQ(count(log, "--\n汀岚云盘\nsentinel one\n---\n"), 1u) << log;
    EXPECT_EQ(log.find("已暂停"), std::string::npos);

    release_sync_keys();
    sync_failed("列表失败：无法连接 云端");
    EXPECT_EQ(count(fake.wait_for(3), failure), 2u);
}
