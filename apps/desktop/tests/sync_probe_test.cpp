// harbex-drive, the command-line probe: it installs the drive provider as start-up does and
// calls it, first against a scripted loopback server, then against the fake cloud service.
// Run under dbus-run-session + scripts/with-desktop: the probe reads its session from the
// Secret Service, as the shell does.

#include "core/identity.hpp"
#include "core/upstream.hpp"
#include "support/fake_cloud.hpp"
#include "sync_fixture.hpp"

using namespace sync_test;
using harbex_test::ProcessResult;
using harbex_test::ReceivedRequest;
using nlohmann::json;

namespace {

// Runs harbex-drive as a child process and judges it by exit status, standard output and standard
// error. Each derived fixture sets origin in SetUp, and every call to drive hands that origin and
// the test's data folder to the child. The session is not passed on the command line: the test
// process stores it under this bundle id, and the child has to find it there. One group of tests
// scripts single replies, and the other signs in to the fake service and follows one file through
// listing, reading, renaming and deletion.
const std::string kBundleId(identity::kBundleId);

class Probe : public ::testing::Test {
  protected:
    harbex_test::TempDir dir;
    std::string origin;

    // The Secret Service outlives the test process, so a session left behind would be found by the
    // tests that expect none.
    void TearDown() override { session::remove(kBundleId); }

    // Runs within one test share a data folder, so a later run can show the listing an earlier one
    // cached.
    ProcessResult drive(const std::vector<std::string>& args) {
        std::vector<std::string> argv{HARBEX_DRIVE_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return harbex_test::run_process(
            argv, {"HARBEX_API_ORIGIN=" + origin, "HARBEX_DATA_DIR=" + (dir / "data").string(),
                   "HARBEX_HOME", "LOCALAPPDATA", "USERPROFILE"});
    }
    // The ASSERT returns from this helper only, not from the calling test. The refresh token is
    // derived from the access token, so "T1" is stored with "refresh-T1".
    void sign_in(const std::string& access) {
        ASSERT_TRUE(session::save(kBundleId, {access, "refresh-" + access}).ok());
    }
};

class ProbeScripted : public Probe {
  protected:
    harbex_test::HttpFixture server;
    void SetUp() override { origin = server.url(); }
};

TEST_F(ProbeScripted, RefusesBadUsage) {
    // In order: no command, a missing id, an argument too many, one too few, an offset that is not
    // a number, a negative offset, a missing new name and an unknown command.
    for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                  {"list"},
                                                                  {"list", "0", "x"},
                                                                  {"read", "1", "0"},
                                                                  {"read", "1", "x", "2"},
                                                                  {"read", "1", "-1", "2"},
                                                                  {"mv", "1"},
                                                                  {"copy", "1"}}) {
        auto r = drive(args);
        // Status 2 stands for bad usage; an operation that was understood but failed ends with 1.
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_NE(r.stderr_text.find("用法: harbex-drive"), std::string::npos);
    }
    // Arguments are judged before anything goes out, so even the cases with a valid command word
    // cause no request.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ProbeScripted, WithoutASessionNothingIsSent) {
    auto rm = drive({"rm", "5"});
    EXPECT_EQ(rm.exit_status, 1);
    EXPECT_EQ(rm.stderr_text, "未登录\n");
    auto list = drive({"list", "0"});
    EXPECT_EQ(list.exit_status, 1);
    EXPECT_NE(list.stderr_text.find("登录后才能读取这个文件夹"), std::string::npos);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ProbeScripted, ListsReadsRenamesAndDeletesThroughTheProvider) {
    sign_in("T1");
    server.on("GET", children("0"),
              ok(page({{"d1", "文档", 0, true}, {"f1", "a.txt", 12, false}})));
    // A read takes two steps: this call returns a signed address, and the bytes are then fetched
    // from there.
    server.on("GET", "/harbex/api/v1/download/f1",
              ok(json{{"url", server.url() + "/blob/f1"}}.dump()));
    server.on("GET", "/blob/f1", [](const ReceivedRequest& r) {
        // Offset 2 and length 5 become the inclusive range 2-6, since 2 + 5 - 1 = 6. Other ranges
        // get 416, so a miscounted end would fail the read.
        return r.header("range") == "bytes=2-6" ? Reply::text(206, "llo, ") : Reply::text(416, "");
    });
    server.on("POST", "/harbex/api/v1/nodes/f1/rename", ok("{}"));
    // The HTTP status is 200 and the refusal sits in the envelope, so the probe has to go by the
    // message to see that the node is gone.
    server.on("DELETE", "/harbex/api/v1/nodes/f1",
              Reply::json(200, R"({"code":404,"message":"资源不存在"})"));

    auto list = drive({"list", "0"});
    EXPECT_EQ(list.exit_status, 0) << list.stderr_text;
    EXPECT_EQ(list.stdout_text, "d1\td\t0\t文档\nf1\tf\t12\ta.txt\n");
    EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer T1");

    auto read = drive({"read", "f1", "2", "5"});
    EXPECT_EQ(read.exit_status, 0) << read.stderr_text;
    EXPECT_EQ(read.stdout_text, "llo, ");

    auto mv = drive({"mv", "f1", " b.txt "});
    EXPECT_EQ(mv.exit_status, 0) << mv.stderr_text;
    // The spaces around the name are trimmed before it is sent.
    EXPECT_EQ(server.requests("POST", "/harbex/api/v1/nodes/f1/rename").at(0).body,
              R"({"name":"b.txt"})");

    auto rm = drive({"rm", "f1"});  // already gone counts as deleted
    EXPECT_EQ(rm.exit_status, 0) << rm.stderr_text;

    // The service goes away: the listing comes from the cache the first run wrote.
    server.clear_script();
    // With the script cleared, every request falls through to this handler and its connection is
    // reset before a reply begins.
    server.set_fallback([](const ReceivedRequest&) {
        return Reply::failing(harbex_test::Fault::reset_before_headers);
    });
    auto cached = drive({"list", "0"});
    // A listing from the cache counts as success: stdout matches the online run, and the notice
    // goes to stderr, where it cannot mix with the entries.
    EXPECT_EQ(cached.exit_status, 0);
    EXPECT_EQ(cached.stdout_text, "d1\td\t0\t文档\nf1\tf\t12\ta.txt\n");
    EXPECT_EQ(cached.stderr_text, "当前没有网络，显示的是上次打开过的目录\n");

    auto offline_read = drive({"read", "f1", "0", "5"});
    EXPECT_EQ(offline_read.exit_status, 1);
    EXPECT_EQ(offline_read.stderr_text,
              "当前没有网络，这个文件还没有下载到本机：无法连接云盘服务\n"
              "当前没有网络，这个文件还没有下载到本机\n");
}

TEST_F(ProbeScripted, NoFetchWhileSyncIsPaused) {
    // Signed in on purpose, so the refusal below cannot come from a missing session.
    sign_in("T1");
    harbex_test::write_file(dir / "data" / "sync-paused.txt", "1");
    auto read = drive({"read", "f1", "0", "5"});
    EXPECT_EQ(read.exit_status, 1);
    EXPECT_EQ(read.stderr_text, "现在不能下载文件内容\n");
    EXPECT_EQ(server.request_count(), 0u);
}

// ---- Against the fake cloud service ----

using harbex_test::FakeCloud;

// One line of the probe's listing, with the fields in column order and the size left as text.
struct Entry {
    std::string id, type, size, name;
};

std::vector<Entry> entries(const std::string& listing) {
    std::vector<Entry> out;
    std::size_t start = 0;
    while (start < listing.size()) {
        // The probe ends every entry with a line feed; the line is cut there and start moves just
        // past it.
        auto end = listing.find('\n', start);
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        Entry e;
        // For "f1\tf\t12\ta.txt" the tabs are at 2, 4 and 7, which gives "f1", "f", "12" and
        // "a.txt". The name takes everything after the third tab.
        std::size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
        e.id = line.substr(0, a);
        e.type = line.substr(a + 1, b - a - 1);
        e.size = line.substr(b + 1, c - b - 1);
        e.name = line.substr(c + 1);
        out.push_back(e);
    }
    return out;
}

// The pointer refers into the caller's vector and is valid only while that vector lives unchanged;
// nullptr means no entry has that exact name.
const Entry* named(const std::vector<Entry>& list, const std::string& name) {
    for (const auto& e : list) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

class ProbeCloud : public Probe {
  protected:
    FakeCloud cloud;
    void SetUp() override {
        origin = cloud.origin();
        // This setting lasts for SetUp alone and covers the sign-in made in this process; drive
        // gives the child the same folder.
        harbex_test::ScopedEnv data{"HARBEX_DATA_DIR", (dir / "data").string()};
        config::Config c;
        c.api_origin = origin;
        // The bundle id must match the one TearDown removes, or the session made here would stay
        // behind.
        c.bundle_id = kBundleId;
        auto state = std::make_shared<state::ShellState>(c, *http::Client::create({}), std::nullopt,
                                                         "HarbexSyncTest/1.0", "dv_probe0001",
                                                         "Desktop", std::nullopt);
        // The login runs in the test process, and the children started later pick up the session
        // it stored.
        auto signed_in = upstream::login(*state, "demo@harbex.test", "harbex2024");
        ASSERT_TRUE(signed_in.ok()) << signed_in.error();
    }
};

TEST_F(ProbeCloud, BrowsesReadsRenamesAndDeletes) {
    auto root = drive({"list", "0"});
    ASSERT_EQ(root.exit_status, 0) << root.stderr_text;
    auto listing = entries(root.stdout_text);
    // welcome points into listing, which is therefore left alone to the end; later listings go
    // into vectors of their own.
    const Entry* welcome = named(listing, "欢迎使用汀岚云盘.txt");
    ASSERT_NE(welcome, nullptr) << root.stdout_text;
    EXPECT_EQ(welcome->type, "f");
    ASSERT_NE(named(listing, "文档"), nullptr);
    EXPECT_EQ(named(listing, "文档")->type, "d");
    // Folders first, as the cache reads them back.
    EXPECT_EQ(listing.front().type, "d");

    const std::string text = "欢迎使用汀岚云盘。\n这里的文件来自本地的演示云服务。\n";
    auto part = drive({"read", welcome->id, "3", "9"});
    ASSERT_EQ(part.exit_status, 0) << part.stderr_text;
    // Offsets count bytes, not characters. Each of these characters takes three bytes in UTF-8, so
    // offset 3 with length 9 is the second to fourth character.
    EXPECT_EQ(part.stdout_text, text.substr(3, 9));
    auto whole = drive({"read", welcome->id, "0", "100000"});
    // Past the end the storage answers fewer bytes than asked: a failed read, retried twice.
    EXPECT_EQ(whole.exit_status, 1);
    EXPECT_EQ(whole.stderr_text,
              "文件下载失败，请检查网络：下载文件失败\n文件下载失败，请检查网络\n");

    auto mv = drive({"mv", welcome->id, "  改过名字.txt "});
    ASSERT_EQ(mv.exit_status, 0) << mv.stderr_text;
    auto renamed = entries(drive({"list", "0"}).stdout_text);
    EXPECT_EQ(named(renamed, "欢迎使用汀岚云盘.txt"), nullptr);
    ASSERT_NE(named(renamed, "改过名字.txt"), nullptr);
    // A rename keeps the node's id, so welcome->id stays usable for the calls that follow.
    EXPECT_EQ(named(renamed, "改过名字.txt")->id, welcome->id);

    auto bad = drive({"mv", welcome->id, "a:b"});
    EXPECT_EQ(bad.exit_status, 1);
    EXPECT_EQ(bad.stderr_text, "名称不能使用\n");

    auto rm = drive({"rm", welcome->id});
    ASSERT_EQ(rm.exit_status, 0) << rm.stderr_text;
    // The vector is a temporary, but the pointer into it is only compared within the same
    // expression, while it still exists.
    EXPECT_EQ(named(entries(drive({"list", "0"}).stdout_text), "改过名字.txt"), nullptr);
    // Deleting it again meets the service's words for a node that is gone: still done.
    auto again = drive({"rm", welcome->id});
    EXPECT_EQ(again.exit_status, 0) << again.stderr_text;

    // "0" is the id of the root folder, the same one that list takes.
    auto root_rm = drive({"rm", "0"});
    EXPECT_EQ(root_rm.exit_status, 1);
    EXPECT_EQ(root_rm.stderr_text, "不能删除同步根\n");
}

}  // namespace
