// The listing cache against real SQLite files.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/env.hpp"
#include "support/file_size_limit.hpp"
#include "sync/sync_cache.hpp"

using namespace harbex_desktop;
using harbex_sync_root::CloudItem;
using sync_cache::Cache;
namespace fs = std::filesystem;

namespace {

CloudItem file(std::string id, std::string name, std::uint64_t size = 1) {
    return {std::move(id), std::move(name), size, false};
}
CloudItem folder(std::string id, std::string name) {
    return {std::move(id), std::move(name), 0, true};
}

std::vector<std::string> names(const std::vector<CloudItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.name);
    return out;
}

class CacheFile : public ::testing::Test {
  protected:
    harbex_test::TempDir dir;
    fs::path path = dir / "data" / "sync.sqlite";

    Cache open() {
        auto c = Cache::open(path);
        if (!c)
            throw std::runtime_error(c.error());
        return std::move(*c);
    }
    std::vector<CloudItem> stored(Cache& c, const std::string& id) {
        auto s = c.stored_children(id);
        EXPECT_TRUE(s.ok());
        EXPECT_TRUE(s->has_value());
        return s->value_or(std::vector<CloudItem>{});
    }
};

TEST_F(CacheFile, OpensWithTheSchemaInWriteAheadMode) {
    auto c = open();  // the folder is created on the way
    ASSERT_TRUE(c.replace_children("0", {file("1", "a")}).ok());
    EXPECT_EQ(c.database().execAndGet("PRAGMA journal_mode").getString(), "wal");
    SQLite::Statement tables(c.database(),
                             "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    std::vector<std::string> got;
    while (tables.executeStep())
        got.push_back(tables.getColumn(0).getString());
    EXPECT_EQ(got, (std::vector<std::string>{"cache_blocks", "cache_meta", "cache_nodes",
                                             "cache_state"}));
    EXPECT_TRUE(fs::exists(path.string() + "-wal"));
    // Reopening runs the schema again and keeps the data.
    auto again = open();
    EXPECT_EQ(names(stored(again, "0")), (std::vector<std::string>{"a"}));
}

TEST_F(CacheFile, ReadsFoldersFirstThenNamesByTheirBytes) {
    auto c = open();
    ASSERT_TRUE(c.replace_children(
                     "0", {file("1", "b"), file("2", "中文"), folder("3", "zz"), file("4", "a"),
                           file("5", "B"), folder("6", "Ab"), file("7", "  spaced  ")})
                    .ok());
    EXPECT_EQ(names(stored(c, "0")),
              (std::vector<std::string>{"Ab", "zz", "  spaced  ", "B", "a", "b", "中文"}));
}

TEST_F(CacheFile, ReplacesOnlyTheFolderAndMarksItListed) {
    auto c = open();
    ASSERT_TRUE(c.replace_children("A", {file("x", "x"), file("y", "y"), folder("s", "sub")}).ok());
    ASSERT_TRUE(c.replace_children("s", {file("deep", "deep")}).ok());
    // Skipped entries leave the others and the mark in place.
    ASSERT_TRUE(
        c.replace_children("A", {file("", "no id"), file("z", "   "), file("y", "y2")}).ok());
    EXPECT_EQ(names(stored(c, "A")), (std::vector<std::string>{"y2"}));
    EXPECT_EQ(names(stored(c, "s")), (std::vector<std::string>{"deep"}));  // rows below stay

    // An entry listed under another folder moves there.
    ASSERT_TRUE(c.replace_children("B", {file("y", "moved")}).ok());
    EXPECT_TRUE(stored(c, "A").empty());
    EXPECT_EQ(names(stored(c, "B")), (std::vector<std::string>{"moved"}));

    // An empty listing is a listing: empty, not absent.
    ASSERT_TRUE(c.replace_children("B", {}).ok());
    EXPECT_TRUE(stored(c, "B").empty());

    EXPECT_EQ(c.replace_children("", {file("1", "a")}).error(), "缺少目录标识");
}

TEST_F(CacheFile, NeverListedFolderIsAbsentEvenWithRows) {
    auto c = open();
    c.database().exec(
        "INSERT INTO cache_nodes (id, parent_id, name, directory, size, updated_at) "
        "VALUES ('r', 'P', 'row', 0, 1, 0)");
    auto s = c.stored_children("P");
    ASSERT_TRUE(s.ok());
    EXPECT_FALSE(s->has_value());
}

TEST_F(CacheFile, StoredValuesReadBackAsTheRecordAllows) {
    auto c = open();
    ASSERT_TRUE(c.replace_children("0", {file("big", "big", std::uint64_t{1} << 63)}).ok());
    EXPECT_EQ(c.database().execAndGet("SELECT size FROM cache_nodes WHERE id = 'big'").getInt64(),
              INT64_MIN);  // stored as its 64 bits, signed
    c.database().exec(
        "INSERT INTO cache_nodes (id, parent_id, name, directory, size, updated_at) VALUES "
        "('neg', '0', 'neg', 0, -5, 0), ('two', '0', 'two', 2, 3, 0)");
    auto items = stored(c, "0");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], (CloudItem{"two", "two", 3, true}));
    EXPECT_EQ(items[1], (CloudItem{"big", "big", 0, false}));
    EXPECT_EQ(items[2], (CloudItem{"neg", "neg", 0, false}));

    c.database().exec("UPDATE cache_nodes SET name = x'6E6567' WHERE id = 'neg'");
    auto broken = c.stored_children("0");
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(broken.error().starts_with("无法读取目录缓存: ")) << broken.error();
}

TEST_F(CacheFile, AFailingStatementRollsTheWholeListingBack) {
    auto c = open();
    ASSERT_TRUE(c.replace_children("0", {file("1", "old")}).ok());
    c.database().exec(
        "CREATE TRIGGER refuse_mark BEFORE INSERT ON cache_state "
        "BEGIN SELECT RAISE(ABORT, 'mark refused'); END");
    auto replaced = c.replace_children("0", {file("2", "new"), file("3", "newer")});
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error(), "无法保存目录: mark refused");
    EXPECT_EQ(names(stored(c, "0")), (std::vector<std::string>{"old"}));
    EXPECT_EQ(c.database().execAndGet("SELECT COUNT(*) FROM cache_nodes").getInt(), 1);
}

TEST_F(CacheFile, ListedIdsTakeOnlyTheExactPrefix) {
    auto c = open();
    ASSERT_TRUE(c.replace_children("0", {}).ok());
    ASSERT_TRUE(c.replace_children("42", {}).ok());
    c.database().exec(
        "INSERT INTO cache_state (key, value) VALUES ('LISTED:7', '1'), ('listed:', '1'), "
        "('other', '1')");
    auto ids = c.listed_directory_ids();
    ASSERT_TRUE(ids.ok());
    std::sort(ids->begin(), ids->end());
    EXPECT_EQ(*ids, (std::vector<std::string>{"0", "42"}));
}

TEST_F(CacheFile, DirectoryChainsStopAtThirtyOneLevels) {
    auto c = open();
    std::string parent = "0";
    for (int level = 1; level <= 32; ++level) {
        std::string id = "d" + std::to_string(level);
        ASSERT_TRUE(c.replace_children(parent, {folder(id, "n" + std::to_string(level))}).ok());
        parent = id;
    }
    auto at31 = c.directory_chain("d31");
    ASSERT_TRUE(at31.ok() && at31->has_value());
    ASSERT_EQ((*at31)->size(), 31u);
    EXPECT_EQ((*at31)->front(), "n1");
    EXPECT_EQ((*at31)->back(), "n31");
    auto at32 = c.directory_chain("d32");
    ASSERT_TRUE(at32.ok());
    EXPECT_FALSE(at32->has_value());

    auto root = c.directory_chain("0");
    ASSERT_TRUE(root.ok() && root->has_value());
    EXPECT_TRUE((*root)->empty());
}

TEST_F(CacheFile, DirectoryChainIsAbsentWithoutAFolderPathToTheRoot) {
    auto c = open();
    ASSERT_TRUE(
        c.replace_children("0", {folder("a", "a"), file("f", "f.txt"), folder("bad", "bad.")})
            .ok());
    ASSERT_TRUE(c.replace_children("a", {folder("b", "b")}).ok());
    ASSERT_TRUE(c.replace_children("bad", {folder("c", "c")}).ok());
    ASSERT_TRUE(c.replace_children("gone", {folder("orphan", "orphan")}).ok());

    auto b = c.directory_chain("b");
    ASSERT_TRUE(b.ok() && b->has_value());
    EXPECT_EQ(**b, (std::vector<std::string>{"a", "b"}));
    for (const char* id : {"f", "missing", "orphan", "c"}) {
        auto chain = c.directory_chain(id);
        ASSERT_TRUE(chain.ok()) << id;
        EXPECT_FALSE(chain->has_value()) << id;
    }
}

TEST_F(CacheFile, ABrokenFileIsSetAsideAndReplaced) {
    fs::create_directories(path.parent_path());
    harbex_test::write_file(path, "definitely not a database, just some bytes \x01\x02\x03");
    harbex_test::write_file(path.string() + "-wal", "stale");
    harbex_test::write_file(path.string() + "-shm", "stale");
    testing::internal::CaptureStderr();
    auto c = open();
    ASSERT_TRUE(Cache::open(path).ok());  // the fresh file: nothing more to set aside or say
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(c.replace_children("0", {file("1", "a")}).ok());
    EXPECT_EQ(harbex_test::read_file(path.string() + ".broken"),
              "definitely not a database, just some bytes \x01\x02\x03");
    EXPECT_EQ(said, "同步缓存打不开（无法初始化同步缓存: file is not a database），已移到 " +
                        path.string() + ".broken，换用新的缓存\n");
    // The old journal files went with the broken database, not into the fresh one.
    EXPECT_NE(harbex_test::read_file(path.string() + "-wal"), "stale");
    EXPECT_NE(harbex_test::read_file(path.string() + "-shm"), "stale");
}

TEST_F(CacheFile, QuarantineTakesTheFirstFreeNumberedName) {
    fs::create_directories(path.parent_path());
    harbex_test::write_file(path.string() + ".broken", "first");
    harbex_test::write_file(path.string() + ".broken-1", "second");
    harbex_test::write_file(path, "garbage garbage garbage garbage");
    ASSERT_TRUE(Cache::open(path).ok());
    EXPECT_EQ(harbex_test::read_file(path.string() + ".broken-2"),
              "garbage garbage garbage garbage");
    EXPECT_EQ(harbex_test::read_file(path.string() + ".broken"), "first");
}

TEST_F(CacheFile, QuarantineGivesUpWhenEveryNameIsTaken) {
    fs::create_directories(path.parent_path());
    harbex_test::write_file(path.string() + ".broken", "");
    for (int n = 1; n <= 999; ++n)
        harbex_test::write_file(path.string() + ".broken-" + std::to_string(n), "");
    harbex_test::write_file(path, "garbage garbage garbage garbage");
    auto c = Cache::open(path);
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error(),
              "无法初始化同步缓存: file is not a database；缓存也无法隔离: "
              "损坏的同步缓存太多，无法继续隔离");
    EXPECT_EQ(harbex_test::read_file(path), "garbage garbage garbage garbage");
}

TEST_F(CacheFile, AnEmptyCacheThatCannotBeWrittenIsNotSetAsideAgainAndAgain) {
    fs::create_directories(path.parent_path());
    {
        harbex_test::FileSizeLimit full(0);  // the disk is full: no byte of a new file lands
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_FALSE(Cache::open(path).ok()) << attempt;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        left.push_back(entry.path().filename());
    for (const auto& name : left)
        EXPECT_EQ(name.find(".broken"), std::string::npos) << name;
    // Once there is room again the same file serves.
    ASSERT_TRUE(Cache::open(path).ok());
}

TEST_F(CacheFile, AFolderInPlaceIsNeitherMovedNorHidden) {
    fs::create_directories(path);
    auto c = Cache::open(path);
    ASSERT_FALSE(c.ok());
    EXPECT_TRUE(c.error().starts_with("无法打开同步缓存: ")) << c.error();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(fs::exists(path.string() + ".broken"));
}

TEST_F(CacheFile, AnUncreatableFolderIsReported) {
    harbex_test::write_file(dir / "plain", "a file where the folder should be");
    auto c = Cache::open(dir / "plain" / "sync.sqlite");
    ASSERT_FALSE(c.ok());
    EXPECT_TRUE(c.error().starts_with("无法创建同步缓存目录: ")) << c.error();
}

}  // namespace
