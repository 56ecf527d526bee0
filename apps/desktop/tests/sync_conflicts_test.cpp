// The conflict book: parsing conflicts.txt, the three resolutions, and the checks that keep the
// book's fields from reaching outside the sync root and the staging folder.

#include <gtest/gtest.h>

#include "support/env.hpp"
#include "support/file_size_limit.hpp"
#include "sync/conflicts.hpp"
#include "sync/sync_drive.hpp"

using namespace harbex_desktop;
using conflicts::ConflictItem;
namespace fs = std::filesystem;

namespace {

// Checks the conflict list kept as tab-separated lines: how a line turns into a ConflictItem, what
// a resolution does to the list and to the files on disk, and which entries are refused. The Book
// fixture points HARBEX_HOME at a temporary folder, where tests write conflicts.txt before their
// first call to prepare, list or find. Parsed entries then live in process-wide state, so a test
// sees its own file only after reset_for_tests. The last test goes through resolve_conflict and
// follows the staged file into the upload batch held by ShellState.
TEST(ConflictLines, ParseTable) {
    struct Case {
        std::string line;
        std::optional<ConflictItem> item;
    };
    // The order is id, parent, original name, copy name, node id, server id. Spaces around a field
    // are trimmed, a missing sixth field reads as empty and fields past the sixth are dropped. A
    // line needs a non-blank id, both names and a node id; parent and server id may be empty.
    const std::vector<Case> cases = {
        {"c1\tdocs\ta.txt\ta (冲突).txt\t42\ts9",
         ConflictItem{"c1", "docs", "a.txt", "a (冲突).txt", "42", "s9"}},
        {"c1\t\ta.txt\tb.txt\t42",
         ConflictItem{"c1", "", "a.txt", "b.txt", "42", ""}},  // five fields
        {" c1 \t a/b \t a.txt \t b.txt \t 42 \t  ",
         ConflictItem{"c1", "a/b", "a.txt", "b.txt", "42", ""}},
        {"c1\tp\ta\tb\t42\ts\textra\tmore", ConflictItem{"c1", "p", "a", "b", "42", "s"}},
        {"c1\tp\ta\tb\t  \ts", std::nullopt},  // blank node
        {"c1\tp\ta\tb", std::nullopt},         // three tabs
        {"\tp\ta\tb\t42", std::nullopt},       // no id
        {"c1\tp\t\tb\t42", std::nullopt},      // no original name
        {"c1\tp\ta\t \t42", std::nullopt},     // no copy name
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(conflicts::parse_line(c.line), c.item) << c.line;

    // Node id "1" shows that the carriage return is stripped, and c2 at index 1 shows that a
    // malformed line is skipped without ending the parse.
    auto book = conflicts::parse_book("c1\t\ta\tb\t1\r\nbad line\nc2\t\ta\tb\t2\n");
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book[0].node_id, "1");
    EXPECT_EQ(book[1].node_id, "2");
    // All six fields are written, so an empty server id leaves a trailing tab, and lines are
    // joined by a newline rather than ended with one. Expectations on rewritten files below have
    // that extra tab.
    EXPECT_EQ(conflicts::format_book(book), "c1\t\ta\tb\t1\t\nc2\t\ta\tb\t2\t");
    EXPECT_EQ(conflicts::format_book({}), "");
}

TEST(ConflictLines, PageRecordsKeepTheirKeyOrder) {
    // The text is compared because key order is the point: an nlohmann object that sorts its keys
    // would put copyName first.
    EXPECT_EQ(
        conflicts::to_json(std::vector<ConflictItem>{{"c1", "p", "o", "c", "n", ""}}).dump(),
        R"([{"id":"c1","parent":"p","originalName":"o","copyName":"c","nodeId":"n","serverId":""}])");
}

// Members are built in declaration order, so dir has to precede the paths derived from it, and
// home has to precede harbex_home, which takes its value from it.
class Book : public ::testing::Test {
  protected:
    harbex_test::TempDir dir;
    fs::path home = dir / "home";
    fs::path root = dir / "root";
    harbex_test::ScopedEnv harbex_home{"HARBEX_HOME", home.string()};

    void SetUp() override {
        fs::create_directories(root);
        // Drops entries left by an earlier test; otherwise they would answer for the book this
        // test is about to write.
        conflicts::reset_for_tests();
    }
    void TearDown() override { conflicts::reset_for_tests(); }

    void book(const std::string& content) {
        harbex_test::write_file(home / "conflicts.txt", content);
    }
    fs::path staging() const { return home / "conflict-temp"; }
};

TEST_F(Book, KeepBothTouchesNothingAndASecondResolutionFails) {
    book("c1\t\ta.txt\ta-copy.txt\t7\nc2\t\tb.txt\tb-copy.txt\t8");
    harbex_test::write_file(root / "a-copy.txt", "mine");
    ASSERT_EQ(conflicts::list().size(), 2u);

    auto first = conflicts::prepare(root, "c1", "keep_both");
    ASSERT_TRUE(first.ok()) << first.error();
    // The outer result says whether the resolution was accepted; the inner optional holds a value
    // when there is a staged file to upload, which is the case for keep_local.
    EXPECT_FALSE(first->has_value());
    EXPECT_EQ(harbex_test::read_file(root / "a-copy.txt"), "mine");
    EXPECT_EQ(harbex_test::read_file(home / "conflicts.txt"), "c2\t\tb.txt\tb-copy.txt\t8\t");

    auto again = conflicts::prepare(root, "c1", "keep_both");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "这条冲突已经处理过");

    ASSERT_TRUE(conflicts::prepare(root, "c2", "keep_both").ok());
    EXPECT_TRUE(fs::exists(home / "conflicts.txt"));
    EXPECT_EQ(harbex_test::read_file(home / "conflicts.txt"), "");
}

TEST_F(Book, AFailedSaveKeepsEveryUnresolvedConflictOnDisk) {
    const std::string two = "c1\t\ta.txt\ta-copy.txt\t7\nc2\t\tb.txt\tb-copy.txt\t8";
    book(two);
    {
        // The one entry left to write is longer than eight bytes, so the save cannot finish. A
        // save that truncated conflicts.txt in place would leave at most eight bytes of it, which
        // the comparison with two would catch.
        harbex_test::FileSizeLimit full(8);  // the disk fills up while the book is rewritten
        ASSERT_TRUE(conflicts::prepare(root, "c1", "keep_both").ok());
    }
    // The resolved entry may come back after a restart; the unresolved one is never lost.
    EXPECT_EQ(harbex_test::read_file(home / "conflicts.txt"), two);
    EXPECT_FALSE(conflicts::find("c1"));
    EXPECT_TRUE(conflicts::find("c2"));
}

TEST_F(Book, AnUnreadableLineHidesNoOtherConflict) {
    const std::string original =
        "c1\t\ta.txt\ta-copy.txt\t7\n"
        "c2\t\t\xe7\xa0\x94\xff.txt\tb-copy.txt\t8\n"  // a cut UTF-8 sequence
        "c3\t\tc.txt\tc-copy.txt\t9";
    book(original);
    testing::internal::CaptureStderr();
    auto listed = conflicts::list();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, "c1");
    EXPECT_EQ(listed[1].id, "c3");
    const std::string file = (home / "conflicts.txt").string();
    EXPECT_EQ(said, file + " 有 1 行读不出，原文件已另存为 " + file + ".broken\n");
    // The copy is byte for byte the original, because the next rewrite of conflicts.txt drops the
    // unreadable c2 line and leaves it only here.
    EXPECT_EQ(harbex_test::read_file(file + ".broken"), original);

    auto resolved = conflicts::prepare(root, "c3", "keep_both");
    ASSERT_TRUE(resolved.ok()) << resolved.error();
    EXPECT_EQ(harbex_test::read_file(file), "c1\t\ta.txt\ta-copy.txt\t7\t");

    // Read again before anything was resolved (a restart), the copy is not made twice.
    conflicts::reset_for_tests();
    book(original);
    ASSERT_EQ(conflicts::list().size(), 2u);
    EXPECT_EQ(harbex_test::read_file(file + ".broken"), original);
}

TEST_F(Book, ABookThatCannotBeSetAsideIsNotRewritten) {
    const std::string original = "c1\t\ta.txt\ta-copy.txt\t7\nc2\xff";
    book(original);
    // A folder under the backup's name makes the copy fail. Rewriting the book would then lose the
    // unreadable second line for good, so c1 is resolved in memory and the file stays as it was.
    fs::create_directories(home / "conflicts.txt.broken");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(conflicts::prepare(root, "c1", "keep_both").ok());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("这次不会改写它"), std::string::npos) << said;
    EXPECT_EQ(harbex_test::read_file(home / "conflicts.txt"), original);
}

TEST_F(Book, KeepRemoteDeletesTheLocalCopy) {
    book("c1\tdocs\ta.txt\ta-copy.txt\t7");
    harbex_test::write_file(root / "docs" / "a-copy.txt", "mine");
    auto done = conflicts::prepare(root, "c1", "keep_remote");
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_FALSE(done->has_value());
    EXPECT_FALSE(fs::exists(root / "docs" / "a-copy.txt"));
    EXPECT_FALSE(conflicts::find("c1"));
}

TEST_F(Book, KeepLocalStagesTheCopyUnderTheOriginalName) {
    book("c1\ta//b/\tx.txt\tx (本地).txt\t7");
    harbex_test::write_file(root / "a" / "b" / "x (本地).txt", "local version");
    auto done = conflicts::prepare(root, "c1", "keep_local");
    ASSERT_TRUE(done.ok()) << done.error();
    ASSERT_TRUE(done->has_value());
    EXPECT_EQ((*done)->folder, root / "a" / "b");
    // The id names the subfolder and the original name the file, so two conflicts over equally
    // named files do not collide. The copy is moved: it is gone from the sync folder afterwards.
    EXPECT_EQ((*done)->file, staging() / "c1" / "x.txt");
    EXPECT_EQ(harbex_test::read_file((*done)->file), "local version");
    EXPECT_FALSE(fs::exists(root / "a" / "b" / "x (本地).txt"));
}

TEST_F(Book, KeepLocalWithoutTheCopyKeepsTheEntry) {
    book("c1\t\tx.txt\tx-copy.txt\t7");
    auto done = conflicts::prepare(root, "c1", "keep_local");
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "本地修改已经不在了");
    // A failed resolution keeps the entry, so another action can still be chosen for it.
    EXPECT_TRUE(conflicts::find("c1"));
}

TEST_F(Book, OnlyTheExactActionsAreAccepted) {
    book("c1\t\tx.txt\tx-copy.txt\t7");
    for (const char* action : {"Keep_both", " keep_both", "keep_both ", "keep", ""}) {
        auto done = conflicts::prepare(root, "c1", action);
        ASSERT_FALSE(done.ok()) << action;
        EXPECT_EQ(done.error(), "不能这样处理冲突");
    }
    EXPECT_TRUE(conflicts::find("c1"));
}

TEST_F(Book, FieldsThatWouldLeaveTheirFoldersAreRefused) {
    fs::create_directories(dir / "outside");
    harbex_test::write_file(dir / "outside" / "victim.txt", "keep me");
    harbex_test::write_file(root / "sub" / "ok.txt", "copy");
    // The escape sits in the parent for the first three entries, in the copy name for slash, in
    // the original name for orig and in the id for the last two. For slash,
    // root/sub/../../outside/victim.txt is dir/outside/victim.txt, the file that must survive.
    book(
        "up\t..\tx.txt\toutside/victim.txt\t7\n"
        "dots\tsub/./..\tx.txt\tok.txt\t7\n"
        "climb\t../outside\tx.txt\tvictim.txt\t7\n"
        "slash\tsub\tx.txt\t../../outside/victim.txt\t7\n"
        "orig\tsub\t../../escape.txt\tok.txt\t7\n"
        "..\tsub\tx.txt\tok.txt\t7\n"
        "a/b\tsub\tx.txt\tok.txt\t7\n");
    for (const char* id : {"up", "dots", "climb", "slash", "orig", "..", "a/b"}) {
        // keep_both is refused as well although it touches no file, so the fields are checked
        // whatever the action.
        for (const char* action : {"keep_remote", "keep_local", "keep_both"}) {
            auto done = conflicts::prepare(root, id, action);
            ASSERT_FALSE(done.ok()) << id << " " << action;
            EXPECT_EQ(done.error(), "不能这样处理冲突") << id;
        }
    }
    EXPECT_EQ(harbex_test::read_file(dir / "outside" / "victim.txt"), "keep me");
    EXPECT_EQ(harbex_test::read_file(root / "sub" / "ok.txt"), "copy");
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_EQ(conflicts::list().size(), 7u);
}

TEST_F(Book, NamesOnlyWindowsForbidsAreOrdinaryFilesHere) {
    // A colon, question mark, quotes or a final dot cannot be used in Windows file names but mean
    // nothing special in a POSIX path, so c1 and c2 must resolve normally.
    book(
        "c1\tdocs\tplan.txt\tplan (10:31).txt\t7\n"
        "c2\tdocs\tnote?.txt\tnote? \"copy\" .\t7\n"
        "c3\tdocs\tx.txt\tback\\slash.txt\t7\n");
    harbex_test::write_file(root / "docs" / "plan (10:31).txt", "mine");
    harbex_test::write_file(root / "docs" / "note? \"copy\" .", "local");
    auto remote = conflicts::prepare(root, "c1", "keep_remote");
    ASSERT_TRUE(remote.ok()) << remote.error();
    EXPECT_FALSE(fs::exists(root / "docs" / "plan (10:31).txt"));
    auto local = conflicts::prepare(root, "c2", "keep_local");
    ASSERT_TRUE(local.ok()) << local.error();
    ASSERT_TRUE(local->has_value());
    EXPECT_EQ(harbex_test::read_file((*local)->file), "local");
    EXPECT_EQ((*local)->file, staging() / "c2" / "note?.txt");
    // A backslash stays a separator to refuse, as on the system that reads it as one.
    EXPECT_EQ(conflicts::prepare(root, "c3", "keep_both").error(), "不能这样处理冲突");
}

TEST_F(Book, LinksAreNeitherFollowedNorDeleted) {
    fs::create_directories(dir / "outside");
    harbex_test::write_file(dir / "outside" / "secret.txt", "secret");
    harbex_test::write_file(dir / "outside" / "copy.txt", "outside copy");
    fs::create_symlink(dir / "outside" / "secret.txt", root / "link.txt");
    fs::create_symlink(dir / "outside", root / "linked-folder");
    // c1 and c2 name a link as the copy itself; c3 and c4 reach a real file through a linked
    // parent folder. keep_local treats both as a missing copy, while keep_remote settles the entry
    // and deletes nothing.
    book(
        "c1\t\tx.txt\tlink.txt\t7\n"
        "c2\t\tx.txt\tlink.txt\t7\n"
        "c3\tlinked-folder\tx.txt\tcopy.txt\t7\n"
        "c4\tlinked-folder\tx.txt\tcopy.txt\t7\n");

    auto staged = conflicts::prepare(root, "c1", "keep_local");
    ASSERT_FALSE(staged.ok());
    EXPECT_EQ(staged.error(), "本地修改已经不在了");
    EXPECT_FALSE(fs::exists(staging() / "c1"));

    ASSERT_TRUE(conflicts::prepare(root, "c2", "keep_remote").ok());
    EXPECT_TRUE(fs::is_symlink(root / "link.txt"));

    auto through = conflicts::prepare(root, "c3", "keep_local");
    ASSERT_FALSE(through.ok());
    EXPECT_EQ(through.error(), "本地修改已经不在了");
    ASSERT_TRUE(conflicts::prepare(root, "c4", "keep_remote").ok());
    EXPECT_EQ(harbex_test::read_file(dir / "outside" / "copy.txt"), "outside copy");
    EXPECT_EQ(harbex_test::read_file(dir / "outside" / "secret.txt"), "secret");
}

TEST_F(Book, APlantedLinkInTheStagingFolderIsNotWrittenThrough) {
    book("c1\t\tx.txt\tx-copy.txt\t7");
    harbex_test::write_file(root / "x-copy.txt", "local");
    harbex_test::write_file(dir / "target.txt", "untouched");
    fs::create_directories(staging() / "c1");
    // The link sits exactly where keep_local will write. Following it would overwrite target.txt;
    // instead the copy fails and the local version stays in the sync folder.
    fs::create_symlink(dir / "target.txt", staging() / "c1" / "x.txt");
    auto done = conflicts::prepare(root, "c1", "keep_local");
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "没有复制出本地修改");
    EXPECT_EQ(harbex_test::read_file(dir / "target.txt"), "untouched");
    EXPECT_EQ(harbex_test::read_file(root / "x-copy.txt"), "local");
}

TEST_F(Book, DiscardingRemovesOnlyStagedFiles) {
    harbex_test::write_file(staging() / "c1" / "x.txt", "staged");
    harbex_test::write_file(staging() / "c2" / "y.txt", "staged too");
    harbex_test::write_file(staging() / "c2" / "z.txt", "sibling");
    harbex_test::write_file(dir / "outside.txt", "outside");
    fs::create_symlink(dir / "outside.txt", staging() / "c2" / "link.txt");
    // Only the first two paths may be removed. The fifth starts with the staging folder but climbs
    // three levels, from c2 through conflict-temp and home to dir, so comparing path prefixes as
    // text would not stop it.
    conflicts::discard_temps({staging() / "c1" / "x.txt", staging() / "c2" / "y.txt",
                              staging() / "c2" / "link.txt", dir / "outside.txt",
                              staging() / "c2" / ".." / ".." / ".." / "outside.txt", staging()});
    EXPECT_FALSE(fs::exists(staging() / "c1"));  // emptied, so removed
    EXPECT_FALSE(fs::exists(staging() / "c2" / "y.txt"));
    EXPECT_TRUE(fs::exists(staging() / "c2" / "z.txt"));
    EXPECT_TRUE(fs::is_symlink(staging() / "c2" / "link.txt"));
    EXPECT_EQ(harbex_test::read_file(dir / "outside.txt"), "outside");
    EXPECT_TRUE(fs::is_directory(staging()));
}

TEST(BookWithoutAFolder, IsEmptyAndResolvesNothing) {
    // Any one of these three variables would supply a data folder, so all have to be unset.
    harbex_test::ScopedEnv a{"HARBEX_HOME", std::nullopt};
    harbex_test::ScopedEnv b{"LOCALAPPDATA", std::nullopt};
    harbex_test::ScopedEnv c{"USERPROFILE", std::nullopt};
    conflicts::reset_for_tests();
    EXPECT_TRUE(conflicts::list().empty());
    auto done = conflicts::prepare("/", "c1", "keep_both");
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "这条冲突已经处理过");
    EXPECT_EQ(conflicts::temp_dir().error(), "没有地方暂存本地修改");
    conflicts::discard_temps({"/etc/hostname"});  // nothing to do, nothing touched
    conflicts::reset_for_tests();
}

TEST(BookFolder, FollowsTheEnvironment) {
    harbex_test::ScopedEnv a{"HARBEX_HOME", std::nullopt};
    harbex_test::ScopedEnv b{"LOCALAPPDATA", "/l"};
    harbex_test::ScopedEnv c{"USERPROFILE", "/u"};
    // LOCALAPPDATA wins over USERPROFILE and gets harbex appended; HARBEX_HOME, checked at the
    // end, wins over both and is taken as it stands.
    EXPECT_EQ(conflicts::data_dir(), fs::path("/l/harbex"));
    {
        harbex_test::ScopedEnv none{"LOCALAPPDATA", std::nullopt};
        EXPECT_EQ(conflicts::data_dir(), fs::path("/u/AppData/Local/harbex"));
    }
    harbex_test::ScopedEnv h{"HARBEX_HOME", " /h "};
    EXPECT_EQ(conflicts::data_dir(), fs::path(" /h "));  // unchanged, not trimmed
    // Joining "/a//b/" with the path operator would discard "/r", since an absolute right-hand
    // side replaces the left.
    EXPECT_EQ(conflicts::child("/r", "/a//b/"), fs::path("/r/a/b"));
}

TEST_F(Book, ResolvingFromTheCommandQueuesOneOverwritingUpload) {
    harbex_test::ScopedEnv data{"HARBEX_DATA_DIR", (dir / "data").string()};
    harbex_test::ScopedEnv local{"LOCALAPPDATA", std::nullopt};
    harbex_test::write_file(dir / "data" / "sync-root.txt", root.string());
    book("c1\tdocs\tx.txt\tx-copy.txt\t7");
    harbex_test::write_file(root / "docs" / "x-copy.txt", "local");
    auto state = std::make_shared<state::ShellState>(config::Config{}, nullptr, std::nullopt, "ua",
                                                     "dv_test", "Desktop", std::nullopt);

    auto unknown = sync_drive::resolve_conflict(state, "nope", "keep_local");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error(), "这条冲突已经处理过");
    EXPECT_FALSE(state->take_explorer_paths());

    auto queued = sync_drive::resolve_conflict(state, "c1", "keep_local");
    ASSERT_TRUE(queued.ok()) << queued.error();
    EXPECT_TRUE(*queued);
    auto batch = state->take_explorer_paths();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->target, (root / "docs").string());
    EXPECT_EQ(batch->paths, (std::vector<fs::path>{staging() / "c1" / "x.txt"}));
    // The staged file bears the original name, so the upload has to replace the existing file
    // instead of adding another beside it.
    EXPECT_TRUE(batch->overwrite);
    EXPECT_FALSE(state->take_explorer_paths());
}

}  // namespace
