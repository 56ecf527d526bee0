// The drive against a loopback service, scenario by scenario: listings page by page into the
// cache, the offline fallback and its notice, the tree refresh, the pause push, delete, rename
// and the recording of conflict resolutions.

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>

#include "core/product.hpp"
#include "sync/sync_cache.hpp"
#include "sync_fixture.hpp"

using namespace sync_test;
using harbex_test::Fault;
using harbex_test::ReceivedRequest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Runs the sync_drive calls against a scripted loopback server and checks results, requests and
// notices. list_folder collects a folder page by page and stores it in the cache; when the service
// fails it falls back to that cache, so a test has to list a folder once before it can expect it
// offline. refresh_tree uses the same cache to choose which folders to ask for again. Notices and
// the cache outlive a single call, so the order of steps within a test matters, and the request
// log is cleared where earlier requests would spoil a count.
std::vector<std::string> names(const std::vector<CloudItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.name);
    return out;
}

int page_of(const ReceivedRequest& r) {
    // The target must contain page=. The 5 is the length of that text, and stoi stops at the first
    // character that is not a digit, so parameters may follow.
    auto at = r.target.find("page=");
    return std::stoi(r.target.substr(at + 5));
}

class Listing : public DriveTest {
  protected:
    // The folder as the service holds it, served 200 a page.
    void serve_folder(const std::string& id, std::vector<CloudItem> items) {
        // items is captured by value because the handler runs after serve_folder has returned.
        server.on("GET", children(id), [items](const ReceivedRequest& r) {
            int p = page_of(r);
            std::vector<CloudItem> slice;
            // Page p covers indexes (p - 1) * 200 up to but not including p * 200. With 450
            // entries, page 3 holds 400 to 449 and reports that nothing follows.
            for (std::size_t i = (p - 1) * 200;
                 i < items.size() && i < static_cast<std::size_t>(p) * 200; ++i)
                slice.push_back(items[i]);
            return ok(page(slice, items.size() > static_cast<std::size_t>(p) * 200));
        });
    }
    void go_offline() {
        // Scripted replies take precedence over the fallback, so they have to go first.
        server.clear_script();
        server.set_fallback(
            [](const ReceivedRequest&) { return Reply::failing(Fault::reset_before_headers); });
    }
};

TEST_F(Listing, ReadsEveryPageAndStoresTheListing) {
    std::vector<CloudItem> items;
    for (int i = 0; i < 450; ++i)
        items.push_back({std::to_string(1000 + i), "f" + std::to_string(i), 1, false});
    serve_folder("0", items);
    auto listed = sync_drive::list_folder(*state, "0");
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(*listed, items);
    EXPECT_EQ(server.request_count(), 3u);
    auto stored = sync_drive::load_children("0");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 450u);
}

TEST_F(Listing, StopsAfterFiftyPages) {
    // Every page claims that another follows, so the limit of fifty pages is what ends the loop.
    // Reaching it counts as success with the entries read so far.
    server.on("GET", children("7"), [](const ReceivedRequest& r) {
        return ok(page(
            {{"p" + std::to_string(page_of(r)), "page " + std::to_string(page_of(r)), 0, false}},
            true));
    });
    auto all = sync_drive::fetch_children(*state, "7");
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->size(), 50u);
    EXPECT_EQ(all->back().name, "page 50");
    EXPECT_EQ(server.request_count(), 50u);
}

TEST_F(Listing, KeepsOnlyEntriesThatCanBeShown) {
    // Entries are kept or dropped one by one. Kept ones need a non-blank string id, a usable name
    // and an integer node_type of 1 for a folder or 2 for a file; 1.0 and "1" do not count. A size
    // that is missing, negative, fractional, a string or too large becomes 0 instead of dropping
    // the entry. The string in has_more reads as false.
    auto data = json::parse(R"({"has_more":"yes","list":[
        {"id":" a1 ","name":"  spaced.txt ","node_type":2,"size":10},
        {"id":"d1","name":"docs","node_type":1,"size":99},
        {"id":"neg","name":"neg","node_type":2,"size":-5},
        {"id":"frac","name":"frac","node_type":2,"size":12.5},
        {"id":"huge","name":"huge","node_type":2,"size":18446744073709551615},
        {"id":"str","name":"str","node_type":2,"size":"12"},
        {"id":"nosize","name":"nosize","node_type":2},
        {"id":42,"name":"numeric id","node_type":2},
        {"id":"   ","name":"blank id","node_type":2},
        {"id":"dot","name":"ends.","node_type":2},
        {"id":"colon","name":"a:b","node_type":2},
        {"id":"noname","node_type":2},
        {"id":"t3","name":"three","node_type":3},
        {"id":"t1f","name":"float type","node_type":1.0},
        {"id":"ts","name":"string type","node_type":"1"},
        {"id":"tn","name":"no type"},
        "not an object", 7, null
    ]})");
    auto read = sync_drive::items_from_value(data);
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(read->has_more);
    EXPECT_EQ(read->items, (std::vector<CloudItem>{{"a1", "spaced.txt", 10, false},
                                                   {"d1", "docs", 99, true},
                                                   {"neg", "neg", 0, false},
                                                   {"frac", "frac", 0, false},
                                                   {"huge", "huge", 0, false},
                                                   {"str", "str", 0, false},
                                                   {"nosize", "nosize", 0, false}}));
    // Without a list array the whole reply is an error, unlike a bad entry inside one.
    for (const char* bad : {R"({"items":[]})", R"({"list":{}})", R"([])", R"(null)"})
        EXPECT_EQ(sync_drive::items_from_value(json::parse(bad)).error(), "云盘目录格式不对")
            << bad;
}

TEST_F(Listing, ABadPageFailsTheWholeListing) {
    // The good first page is discarded with the bad second one, so half a folder is not passed off
    // as the whole.
    server.on("GET", children("5"), [](const ReceivedRequest& r) {
        return page_of(r) == 1 ? ok(page({{"x", "x", 1, false}}, true)) : ok(R"({"list":{}})");
    });
    EXPECT_EQ(sync_drive::fetch_children(*state, "5").error(), "云盘目录格式不对");
}

TEST_F(Listing, OfflineShowsTheLastListingAndNotifiesOnce) {
    serve_folder("0", {{"1", "a.txt", 3, false}, {"2", "docs", 0, true}});
    ASSERT_TRUE(sync_drive::list_folder(*state, "0").ok());
    go_offline();

    // The same failure twice: the notice stays set, but it is printed and raised the first time
    // only.
    for (int i = 0; i < 2; ++i) {
        testing::internal::CaptureStderr();
        auto cached = sync_drive::list_folder(*state, "0");
        std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(cached.ok());
        // The cache returns the folder before the file, although the service sent a.txt first.
        EXPECT_EQ(names(*cached), (std::vector<std::string>{"docs", "a.txt"}));
        EXPECT_EQ(mount::current_notice(), "当前没有网络，显示的是上次打开过的目录");
        EXPECT_EQ(printed, i == 0 ? "当前没有网络，显示的是上次打开过的目录\n" : "");
    }
    EXPECT_EQ(raised->take(), (std::vector<std::string>{"当前没有网络，显示的是上次打开过的目录"}));

    // A success clears the notice and re-arms the notification.
    int releases_before = raised->releases;
    serve_folder("0", {{"1", "a.txt", 3, false}});
    server.set_fallback(nullptr);
    ASSERT_TRUE(sync_drive::list_folder(*state, "0").ok());
    EXPECT_EQ(mount::current_notice(), "");
    // The release marks the end of the outage; after it, the same text can be raised again.
    EXPECT_EQ(raised->releases, releases_before + 1);
    go_offline();
    ASSERT_TRUE(sync_drive::list_folder(*state, "0").ok());
    EXPECT_EQ(raised->take(), (std::vector<std::string>{"当前没有网络，显示的是上次打开过的目录"}));
}

TEST_F(Listing, OfflineNoticeTable) {
    serve_folder("cached", {{"1", "kept.txt", 1, false}});
    // An empty folder that has been listed is remembered as such, so offline it shows an empty
    // listing and not the error for a folder that was never opened.
    serve_folder("empty", {});
    ASSERT_TRUE(sync_drive::list_folder(*state, "cached").ok());
    ASSERT_TRUE(sync_drive::list_folder(*state, "empty").ok());
    server.clear_script();

    struct Case {
        std::string folder;
        std::function<void()> make_failure;
        bool logged_in;
        std::optional<std::vector<std::string>> shown;  // the listing, or nullopt for the failure
        std::string text;                               // the notice (and the failure text)
    };
    auto offline = [&] {
        server.set_fallback(
            [](const ReceivedRequest&) { return Reply::failing(Fault::close_before_headers); });
    };
    auto refused = [&] {
        server.set_fallback([](const ReceivedRequest&) {
            return Reply::json(200, R"({"code":403,"message":"没有权限"})");
        });
    };
    auto garbled = [&] {
        server.set_fallback([](const ReceivedRequest&) {
            return Reply::json(200, R"({"code":0,"data":{"rows":[]}})");
        });
    };
    // The cause picks the wording: no session, no connection, or a service that answered without a
    // usable listing. With a cached listing the call succeeds and the notice explains why it may
    // be old; without one it fails, and for an answered request the error is the service's or the
    // parser's own text.
    const std::vector<Case> cases = {
        {"cached", offline, false, std::vector<std::string>{"kept.txt"},
         "还没登录，显示的是上次打开过的目录"},
        {"never", offline, false, std::nullopt, "登录后才能读取这个文件夹"},
        {"cached", offline, true, std::vector<std::string>{"kept.txt"},
         "当前没有网络，显示的是上次打开过的目录"},
        {"never", offline, true, std::nullopt, "当前没有网络，这个文件夹还没有打开过"},
        {"cached", refused, true, std::vector<std::string>{"kept.txt"},
         "暂时连不上云盘，显示的是上次打开过的目录"},
        {"never", refused, true, std::nullopt, "没有权限"},
        {"cached", garbled, true, std::vector<std::string>{"kept.txt"},
         "暂时连不上云盘，显示的是上次打开过的目录"},
        {"never", garbled, true, std::nullopt, "云盘目录格式不对"},
        {"empty", offline, true, std::vector<std::string>{},
         "当前没有网络，显示的是上次打开过的目录"},
    };
    for (const auto& c : cases) {
        c.make_failure();
        server.clear_log();
        auto who = c.logged_in ? state : make_state(server.url(), std::nullopt);
        auto got = sync_drive::list_folder(*who, c.folder);
        if (c.shown) {
            ASSERT_TRUE(got.ok()) << c.text;
            EXPECT_EQ(names(*got), *c.shown);
        } else {
            ASSERT_FALSE(got.ok()) << c.text;
            EXPECT_EQ(got.error(), c.text);
        }
        EXPECT_EQ(mount::current_notice(), c.text);
        if (!c.logged_in) {
            EXPECT_EQ(server.request_count(), 0u);  // nothing is sent
        }
    }
    // A blank cause is replaced by a general text, so the caller does not get an empty error.
    EXPECT_EQ(sync_drive::finish_offline("never", " \t").error(), "读取云盘目录失败");
}

TEST_F(Listing, AFailedCacheWriteStillShowsTheFreshListing) {
    // A file where a parent folder is needed makes the data folder impossible to create, so
    // storing the listing fails.
    harbex_test::write_file(dir / "blocked", "a file, not a folder");
    harbex_test::ScopedEnv blocked{"HARBEX_DATA_DIR", (dir / "blocked" / "data").string()};
    serve_folder("0", {{"1", "fresh.txt", 1, false}});
    // An old notice has to go even though the cache write fails, because the listing itself is
    // fresh.
    mount::set_notice("旧的提示");
    auto listed = sync_drive::list_folder(*state, "0");
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(names(*listed), (std::vector<std::string>{"fresh.txt"}));
    EXPECT_EQ(mount::current_notice(), "");
}

// ---- Tree refresh ----

class Tree : public Listing {
  protected:
    fs::path root = dir / "synced";
    void SetUp() override {
        Listing::SetUp();
        fs::create_directories(dir / "data");
        harbex_test::write_file(product::state_dir() / "sync-root.txt", root.string());
        fs::create_directories(root);
    }
    // A tree listed once: root with folders "docs" (local folder present) and "gone" (absent).
    void list_once() {
        serve_folder("0",
                     {{"d1", "docs", 0, true}, {"d2", "gone", 0, true}, {"f1", "a.txt", 1, false}});
        serve_folder("d1", {{"d3", "inner", 0, true}});
        serve_folder("d2", {});
        serve_folder("d3", {});
        for (const char* id : {"0", "d1", "d2", "d3"})
            ASSERT_TRUE(sync_drive::list_folder(*state, id).ok());
        // Only docs and docs/inner exist locally; gone is left out so that d2 must be skipped.
        fs::create_directories(root / "docs" / "inner");
        server.clear_log();
    }
    std::vector<std::string> listed_paths() {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            out.push_back(r.path);
        return out;
    }
};

TEST_F(Tree, VisitsTheRootAndTheListedFoldersThatExistLocally) {
    list_once();
    ASSERT_TRUE(sync_drive::refresh_tree(*state).ok());
    auto paths = listed_paths();
    // The root comes first; the order of the others is not fixed by this test, so they are sorted.
    std::sort(paths.begin() + 1, paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{children("0"), children("d1"), children("d3")}));
}

TEST_F(Tree, WhilePausedNothingIsSentEvenWithoutASession) {
    sync_gate::set_paused(true);
    // The pause is checked before the session: without tokens the call succeeds while paused and
    // reports the missing login after resuming.
    auto bare = make_state(server.url(), std::nullopt);
    EXPECT_TRUE(sync_drive::refresh_tree(*bare).ok());
    EXPECT_TRUE(sync_drive::refresh_tree(*state).ok());
    EXPECT_EQ(server.request_count(), 0u);
    sync_gate::set_paused(false);
    EXPECT_EQ(sync_drive::refresh_tree(*bare).error(), "未登录");
}

TEST_F(Tree, OfflineWithACachedRootSucceedsWithTheNotice) {
    list_once();
    go_offline();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(sync_drive::refresh_tree(*state).ok());
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(mount::current_notice(), "当前没有网络，显示的是上次打开过的目录");
    EXPECT_EQ(printed, "当前没有网络，显示的是上次打开过的目录\n");  // no line per folder

    // Only a success of the root clears it.
    server.set_fallback([](const ReceivedRequest&) { return ok(page({})); });
    // This route overrides the fallback, so the root fails while the other folders answer; their
    // success must not clear the notice.
    server.on("GET", children("0"), Reply::failing(Fault::reset_before_headers));
    ASSERT_TRUE(sync_drive::refresh_tree(*state).ok());
    EXPECT_EQ(mount::current_notice(), "当前没有网络，显示的是上次打开过的目录");
    server.clear_script();
    server.set_fallback([](const ReceivedRequest&) { return ok(page({})); });
    ASSERT_TRUE(sync_drive::refresh_tree(*state).ok());
    EXPECT_EQ(mount::current_notice(), "");
}

TEST_F(Tree, OfflineWithAnEmptyCacheFails) {
    go_offline();
    // With no cached root there is nothing to fall back on, so the error is returned and no notice
    // is set, unlike list_folder.
    EXPECT_EQ(sync_drive::refresh_tree(*state).error(), "无法连接云盘服务");
    EXPECT_EQ(mount::current_notice(), "");
}

TEST_F(Tree, ABrokenChainIsSkippedSilently) {
    list_once();
    {
        // The block closes the database before refresh_tree opens it.
        auto cache = sync_cache::Cache::open(dir / "data" / "sync.sqlite");
        ASSERT_TRUE(cache.ok());
        // d3 stays in the cache without its parent row, so its local path can no longer be put
        // together.
        cache->database().exec("DELETE FROM cache_nodes WHERE id = 'd1'");
    }
    // d1 is missing from the new root listing too; otherwise the refresh would put the row back
    // and mend the chain.
    serve_folder("0", {{"d2", "gone", 0, true}});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(sync_drive::refresh_tree(*state).ok());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(listed_paths(), (std::vector<std::string>{children("0")}));
}

TEST_F(Tree, ACacheThatCannotBeOpenedEndsTheRefreshOnceTheRootIsAligned) {
    fs::create_directories(dir / "data" / "sync.sqlite");  // a folder where the file belongs
    serve_folder("0", {{"d1", "docs", 0, true}});
    auto refreshed = sync_drive::refresh_tree(*state);
    // The root listing came from the service, so the refresh succeeds; without a cache no further
    // folders are known.
    ASSERT_TRUE(refreshed.ok()) << refreshed.error();
    EXPECT_EQ(listed_paths(), (std::vector<std::string>{children("0")}));
    EXPECT_TRUE(fs::is_directory(dir / "data" / "sync.sqlite"));
}

TEST_F(Tree, AMissingRecordedRootFallsBackToTheDefault) {
    list_once();
    harbex_test::write_file(product::state_dir() / "sync-root.txt", (dir / "nowhere").string());
    // Only gone exists under the default root. A request for d2 and none for d1 proves that the
    // recorded path was given up.
    fs::create_directories(product::desired_root() / "gone");
    ASSERT_TRUE(sync_drive::refresh_tree(*state).ok());
    EXPECT_EQ(listed_paths(), (std::vector<std::string>{children("0"), children("d2")}));
}

// ---- Pause push ----

TEST_F(Listing, PausePushesTellTheServiceAndA404CountsAsDone) {
    server.on("POST", "/harbex/api/v1/sync/pause", ok("null"));
    ASSERT_TRUE(sync_drive::push_pause(*state, true).ok());
    // The reply is a 404 page, not JSON, and still counts as success, so a service without this
    // route does not block resuming; the 500 below is an error.
    server.on("POST", "/harbex/api/v1/sync/resume", Reply::text(404, "<html>not found</html>"));
    ASSERT_TRUE(sync_drive::push_pause(*state, false).ok());
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].path, "/harbex/api/v1/sync/pause");
    EXPECT_EQ(log[0].body, R"({"device_id":"dv_synctest01"})");
    EXPECT_EQ(log[1].path, "/harbex/api/v1/sync/resume");

    server.on("POST", "/harbex/api/v1/sync/pause", Reply::text(500, "<html>oops</html>"));
    EXPECT_EQ(sync_drive::push_pause(*state, true).error(), "云盘服务响应无效（HTTP 500）");

    server.clear_log();
    EXPECT_TRUE(sync_drive::push_pause(*make_state(server.url(), std::nullopt), true).ok());
    EXPECT_EQ(server.request_count(), 0u);
}

// ---- Delete and rename ----

TEST_F(Listing, TheRootAndBlankIdsAreNeverSent) {
    auto bare = make_state(server.url(), std::nullopt);
    // Both states get the root error, so the id is checked before the session, and blank ids count
    // as the root.
    for (auto* who : {state.get(), bare.get()}) {
        for (const char* id : {"0", "", "   "}) {
            EXPECT_EQ(sync_drive::trash_node(*who, id).error(), "不能删除同步根");
            EXPECT_EQ(sync_drive::rename_node(*who, id, "n").error(), "不能重命名同步根");
        }
    }
    EXPECT_EQ(sync_drive::trash_node(*bare, "5").error(), "未登录");
    EXPECT_EQ(sync_drive::rename_node(*bare, "5", "n").error(), "未登录");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Listing, RenameSendsTheTrimmedNameAndRefusesUnusableOnes) {
    server.on("POST", "/harbex/api/v1/nodes/5/rename", ok("{}"));
    ASSERT_TRUE(sync_drive::rename_node(*state, "5", "  新名字.txt ").ok());
    EXPECT_EQ(server.requests()[0].body, R"({"name":"新名字.txt"})");
    // The trailing dot, the slash, the blank names and the invalid UTF-8 byte are refused locally,
    // which keeps the request count at 1.
    for (const char* bad : {"ends.", "a/b", "   ", "", "bad\xff"})
        EXPECT_EQ(sync_drive::rename_node(*state, "5", bad).error(), "名称不能使用") << bad;
    EXPECT_EQ(server.request_count(), 1u);

    server.on("POST", "/harbex/api/v1/nodes/5/rename",
              Reply::json(200, R"({"code":9,"message":"资源不存在"})"));
    EXPECT_EQ(sync_drive::rename_node(*state, "5", "x").error(),
              "资源不存在");  // no exception here
}

TEST_F(Listing, DeleteTreatsAGoneNodeAsDeleted) {
    struct Case {
        Reply reply;
        std::string failure;  // empty: success
    };
    // A JSON reply that reports the node as gone is the outcome that was wanted, so it counts as
    // success. A bare 404 says nothing about the node and fails, as does a 204 without a body to
    // read.
    const std::vector<Case> cases = {
        {ok("null"), ""},
        {Reply::json(200, R"({"code":404,"message":"资源不存在"})"), ""},
        {Reply::json(410, R"({"code":1,"message":"该文件已删除"})"), ""},
        {Reply::json(200, R"({"code":1,"message":"不能删除"})"), "不能删除"},
        {Reply::text(404, ""), "云盘服务响应无效（HTTP 404）"},
        {Reply::text(204, ""), "云盘服务响应无效（HTTP 204）"},
    };
    for (const auto& c : cases) {
        server.on("DELETE", "/harbex/api/v1/nodes/%2012%20", c.reply);
        auto done =
            sync_drive::trash_node(*state, " 12 ");  // spaces pass the root check and are sent
        if (c.failure.empty())
            EXPECT_TRUE(done.ok()) << done.error();
        else
            EXPECT_EQ(done.error(), c.failure);
    }
    auto offline = make_state(closed_origin(), session::Tokens{"A1", "R1"});
    EXPECT_EQ(sync_drive::trash_node(*offline, "12").error(), "无法连接云盘服务");
}

TEST_F(Listing, TheProviderChecksTheSessionBeforeDeleting) {
    // delete_node checks the session first and so hides the root error, whereas rename checks the
    // id first, as the free functions do.
    sync_drive::Drive drive(make_state(server.url(), std::nullopt));
    EXPECT_EQ(drive.delete_node("0").error(), "未登录");
    EXPECT_EQ(drive.rename("0", "x").error(), "不能重命名同步根");
    EXPECT_EQ(drive.list("never").error(), "登录后才能读取这个文件夹");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Listing, DeleteAndRenameRefreshOnceOn401) {
    // The first 401 triggers one token refresh and a resend with A2; the second is final and its
    // message is returned.
    server.on_sequence(
        "DELETE", "/harbex/api/v1/nodes/12",
        {Reply::json(401, ""), Reply::json(401, R"({"code":401,"message":"登录已失效"})")});
    server.on("POST", "/harbex/api/v1/auth/refresh",
              Reply::json(200, R"({"code":0,"data":{"access_token":"A2","refresh_token":"R2"}})"));
    EXPECT_EQ(sync_drive::trash_node(*state, "12").error(), "登录已失效");
    auto deletes = server.requests("DELETE", "/harbex/api/v1/nodes/12");
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[1].header("authorization"), "Bearer A2");

    server.on_sequence("POST", "/harbex/api/v1/nodes/12/rename", {Reply::json(401, ""), ok("{}")});
    ASSERT_TRUE(sync_drive::rename_node(*state, "12", "n").ok());
    auto renames = server.requests("POST", "/harbex/api/v1/nodes/12/rename");
    ASSERT_EQ(renames.size(), 2u);
    EXPECT_EQ(renames[0].body, renames[1].body);
    session::remove(kBundle);
}

// ---- Conflict resolutions recorded with the service ----

TEST_F(Listing, ResolutionsAreRecordedWithTheService) {
    // The conflict already has a server id, so one request settles it.
    server.on("POST", "/harbex/api/v1/sync/conflicts/s9/resolve", ok("null"));
    ASSERT_TRUE(sync_drive::resolve_remote(*state, "p", "c.txt", "42", "s9", "keep_local").ok());
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].body, R"({"action":"keep_local"})");

    server.clear_log();
    // A blank server id means the service does not know the conflict yet: it is created first, and
    // the id in the reply, here the number 77, goes into the second path.
    server.on("POST", "/harbex/api/v1/sync/conflicts", ok(R"({"id":77})"));
    server.on("POST", "/harbex/api/v1/sync/conflicts/77/resolve", ok("null"));
    ASSERT_TRUE(sync_drive::resolve_remote(*state, "", "c.txt", "42", "  ", "keep_both").ok());
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].body, R"({"local_copy_key":"c.txt","node_id":"42"})");
    EXPECT_EQ(log[1].path, "/harbex/api/v1/sync/conflicts/77/resolve");

    server.on("POST", "/harbex/api/v1/sync/conflicts", ok(R"({"id":"a/b"})"));
    // The id is encoded as a single path segment; a raw slash would address another route.
    server.on("POST", "/harbex/api/v1/sync/conflicts/a%2Fb/resolve", ok("null"));
    ASSERT_TRUE(sync_drive::resolve_remote(*state, "x/y", "c.txt", "42", "", "keep_remote").ok());
    // The key is parent, slash, copy name, and just the copy name when the parent is empty, as
    // with c.txt above.
    EXPECT_EQ(server.requests("POST", "/harbex/api/v1/sync/conflicts").back().body,
              R"({"local_copy_key":"x/y/c.txt","node_id":"42"})");

    // A fractional id cannot name a conflict, so the call fails instead of going on to resolve.
    server.on("POST", "/harbex/api/v1/sync/conflicts", ok(R"({"id":1.5})"));
    EXPECT_EQ(sync_drive::resolve_remote(*state, "", "c", "42", "", "keep_both").error(),
              "冲突还没记到云端");

    server.clear_script();  // a service without the endpoints answers 404
    EXPECT_TRUE(sync_drive::resolve_remote(*state, "", "c", "42", "", "keep_both").ok());
    EXPECT_TRUE(sync_drive::resolve_remote(*state, "", "c", "42", "s1", "keep_both").ok());

    server.clear_log();
    EXPECT_TRUE(sync_drive::resolve_remote(*make_state(server.url(), std::nullopt), "", "c", "42",
                                           "", "keep_both")
                    .ok());
    EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
