// The upload ledger: what an acknowledgement records, and local-sync.txt byte for byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "support/env.hpp"
#include "support/file_size_limit.hpp"
#include "sync/conflicts.hpp"
#include "sync/local_sync.hpp"

using namespace harbex_desktop;
namespace fs = std::filesystem;

namespace {

// Exercises the upload ledger from its text form up to the file on disk: lines are parsed and
// formatted, paths are reduced to keys relative to the sync root, and acknowledged paths are
// measured and saved. The fixture points the environment at a temporary folder and empties the
// process-wide RUNTIME before each test, since the ledger held there would otherwise carry over.
// Several tests spoil the file or its surroundings and check which entries and bytes survive.
// Expected times come from lstat in whole milliseconds, the unit the ledger stores.
std::uint64_t mtime_ms(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

TEST(LedgerText, ReadsOnlyWellFormedLines) {
    // Fewer than three fields, an empty path, a non-numeric size or a minus sign drops a line,
    // while a trailing CR, a plus sign and extra fields are tolerated. The last line counts
    // without a line feed and, as the second one for "a", replaces 1 and 2 with 7 and 8.
    auto ledger = local_sync::parse_ledger(
        "a\t1\t2\r\n"
        "two-fields\t1\n"
        "\t1\t2\n"
        "bad-size\tx\t2\n"
        "neg\t-1\t2\n"
        "plus\t+3\t+4\n"
        "four\t5\t6\tignored\n"
        "a\t7\t8");
    EXPECT_EQ(ledger, (local_sync::Ledger{{"a", {7, 8}}, {"four", {5, 6}}, {"plus", {3, 4}}}));
    // Keys come out in byte order: a space (0x20) sorts before a slash (0x2F), so "a b" lands
    // between "a" and "a/b".
    EXPECT_EQ(local_sync::format_ledger({{"a/b", {1, 2}}, {"a", {0, 0}}, {"a b", {3, 4}}}),
              "a\t0\t0\na b\t3\t4\na/b\t1\t2");
}

TEST(LedgerPaths, RelativeBelowTheRootOnly) {
    harbex_test::TempDir dir;
    fs::create_directories(dir / "root" / "a");
    const auto root = dir / "root";
    EXPECT_EQ(local_sync::rel_of(root, root / "a"), "a");
    EXPECT_EQ(local_sync::rel_of(root, root / "a" / "." / "new.txt"),
              "a/new.txt");  // gone: unchanged
    EXPECT_EQ(local_sync::rel_of(root, root), std::nullopt);
    EXPECT_EQ(local_sync::rel_of(root, dir / "elsewhere"), std::nullopt);
    // Once the dots are resolved this is dir / "x", one level above root, so it must be refused
    // even though its text begins with root.
    EXPECT_EQ(local_sync::rel_of(root, root / "missing" / ".." / ".." / "x"), std::nullopt);
    // "rootless" begins with the characters of "root", so a plain string prefix test would wrongly
    // accept it; whole path components have to match.
    EXPECT_EQ(local_sync::rel_of(root, dir / "rootless"), std::nullopt);
}

// Members initialise in declaration order, so dir must stay first: root, the environment values
// and file are all built from it.
class Ledger : public ::testing::Test {
  protected:
    harbex_test::TempDir dir;
    fs::path root = dir / "root";
    harbex_test::ScopedEnv local{"LOCALAPPDATA", (dir / "local").string()};
    // USERPROFILE is the fallback for finding the ledger's folder, so it is cleared to leave
    // LOCALAPPDATA as the one source.
    harbex_test::ScopedEnv profile{"USERPROFILE", std::nullopt};
    harbex_test::ScopedEnv home{"HARBEX_HOME", (dir / "home").string()};
    fs::path file = dir / "local" / "harbex" / "local-sync.txt";

    void SetUp() override {
        fs::create_directories(root);
        // A fresh Runtime also forgets that a ledger file was loaded, so the next ack reads the
        // one in this test's folder.
        local_sync::RUNTIME.with([](local_sync::Runtime& rt) { rt = {}; });
        conflicts::reset_for_tests();
    }
};

TEST_F(Ledger, WritesAFolderThenItsFileWithoutAFinalLineFeed) {
    harbex_test::write_file(root / "a" / "b", "abc");
    // Only the folder is named; the walk finds the file inside. A folder is stored with size 0 and
    // time 0, a file with its real size and mtime.
    local_sync::ack(root, {root / "a"});
    EXPECT_EQ(harbex_test::read_file(file),
              "a\t0\t0\na/b\t3\t" + std::to_string(mtime_ms(root / "a" / "b")));
}

TEST_F(Ledger, WalksFoldersLeavingJunkAndLinksOut) {
    harbex_test::write_file(root / "~$junk" / "inner.txt", "12345");
    harbex_test::write_file(root / "~$junk" / "Thumbs.db", "x");
    // Thumbs.db and draft.tmp must be skipped, while keep.md shows that the folder around the
    // draft is still entered.
    harbex_test::write_file(root / "~$junk" / "deep" / "draft.tmp", "x");
    harbex_test::write_file(root / "~$junk" / "deep" / "keep.md", "k");
    harbex_test::write_file(dir / "outside" / "o.txt", "o");
    // One link leads to a folder and the next to a file; neither may appear as a key, nor may
    // anything behind them.
    fs::create_symlink(dir / "outside", root / "~$junk" / "link");
    fs::create_symlink(dir / "outside" / "o.txt", root / "~$junk" / "file-link");
    // The second path exists but lies outside root, so it has no relative key and adds nothing.
    local_sync::ack(root, {root / "~$junk", dir / "outside" / "o.txt"});
    auto ledger = local_sync::RUNTIME.with([](local_sync::Runtime& rt) { return rt.ledger; });
    std::vector<std::string> keys;
    for (const auto& [k, v] : ledger)
        keys.push_back(k);
    // The acknowledged folder is recorded even though its own name is junk.
    EXPECT_EQ(keys, (std::vector<std::string>{"~$junk", "~$junk/deep", "~$junk/deep/keep.md",
                                              "~$junk/inner.txt"}));
    EXPECT_EQ(ledger["~$junk/inner.txt"].first, 5u);
}

TEST_F(Ledger, KeepsOneLinePerPathAndLoadsTheFileOnce) {
    // The first ack loads this file: "earlier" survives, and "broken line", having no tabs, is
    // dropped.
    harbex_test::write_file(file, "earlier\t9\t9\nbroken line");
    harbex_test::write_file(root / "f.txt", "1");
    local_sync::ack(root, {root / "f.txt"});
    harbex_test::write_file(root / "f.txt", "12345");
    // Changes made to the file by others after the first load are not read again.
    harbex_test::write_file(file, "");
    local_sync::ack(root, {root / "f.txt"});
    // A save writes the whole ledger from memory, so "earlier" returns although the file was just
    // emptied, and f.txt has one line with its new size of 5.
    EXPECT_EQ(harbex_test::read_file(file),
              "earlier\t9\t9\nf.txt\t5\t" + std::to_string(mtime_ms(root / "f.txt")));
}

TEST_F(Ledger, AFailedSaveKeepsTheLedgerFileUntilTheNextOne) {
    harbex_test::write_file(root / "first.txt", "1");
    local_sync::ack(root, {root / "first.txt"});
    const std::string saved = harbex_test::read_file(file);
    // With an empty file the comparison after the failed save would prove nothing about keeping
    // old content.
    ASSERT_FALSE(saved.empty());

    harbex_test::write_file(root / "second.txt", "22");
    {
        // The limit covers this one ack. second.txt is written before it starts, and it must end
        // before the next save, which needs more than four bytes.
        harbex_test::FileSizeLimit full(4);  // the disk fills up after four bytes
        local_sync::ack(root, {root / "second.txt"});
    }
    EXPECT_EQ(harbex_test::read_file(file), saved);

    // What failed to reach the file is still in memory and goes out with the next save.
    local_sync::ack(root, {});
    // The saved text has no final line feed, so one is added to join the new line, which sorts
    // after first.txt.
    EXPECT_EQ(harbex_test::read_file(file),
              saved + "\nsecond.txt\t2\t" + std::to_string(mtime_ms(root / "second.txt")));
}

TEST_F(Ledger, AnUnreadableLineIsSetAsideAndEveryReadableEntryKept) {
    std::string original;
    for (int i = 0; i < 100; ++i)
        original += "entry-" + std::to_string(1000 + i) + "\t" + std::to_string(i) + "\t7\n";
    // In UTF-8 the byte 0xE9 must be followed by continuation bytes; a tab follows instead, so the
    // line is not valid text.
    original += "caf\xe9\t1\t2";  // one Latin-1 byte
    harbex_test::write_file(file, original);
    harbex_test::write_file(root / "new.txt", "abc");

    testing::internal::CaptureStderr();
    local_sync::ack(root, {root / "new.txt"});
    // The second ack must neither report nor copy again; the exact comparison of stderr below
    // would catch a repeated message.
    local_sync::ack(root, {root / "new.txt"});
    const std::string said = testing::internal::GetCapturedStderr();

    const std::string saved = harbex_test::read_file(file);
    for (int i = 0; i < 100; ++i) {
        // Each line can be sought with its line feed because new.txt sorts after all the "entry-"
        // keys, so none of them ends the file.
        const std::string line =
            "entry-" + std::to_string(1000 + i) + "\t" + std::to_string(i) + "\t7\n";
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    }
    EXPECT_TRUE(saved.ends_with("new.txt\t3\t" + std::to_string(mtime_ms(root / "new.txt"))));
    EXPECT_EQ(saved.find("caf"), std::string::npos);
    // The copy holds the whole original, readable lines included, not just the line that failed.
    EXPECT_EQ(harbex_test::read_file(file.string() + ".broken"), original);
    EXPECT_EQ(said,
              file.string() + " 有 1 行读不出，原文件已另存为 " + file.string() + ".broken\n");
}

TEST_F(Ledger, WhatCanNeitherBeReadNorSetAsideIsNeverOverwritten) {
    const std::string original = "kept\t1\t2\nbad\tsize\t2";
    harbex_test::write_file(file, original);
    fs::create_directories(file.string() + ".broken");  // no copy can be written there
    harbex_test::write_file(root / "new.txt", "abc");

    testing::internal::CaptureStderr();
    local_sync::ack(root, {root / "new.txt"});
    const std::string said = testing::internal::GetCapturedStderr();
    // When no copy can be made, the bad line exists nowhere else, so the file has to stay byte for
    // byte as it was.
    EXPECT_EQ(harbex_test::read_file(file), original);
    EXPECT_NE(said.find("这次不会改写它"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // Both the readable old entry and the new one are kept in memory, although nothing was
    // written.
    EXPECT_EQ(local_sync::RUNTIME.with([](local_sync::Runtime& rt) { return rt.ledger; }),
              (local_sync::Ledger{{"kept", {1, 2}}, {"new.txt", {3, mtime_ms(root / "new.txt")}}}));
}

TEST_F(Ledger, AFifoInTheLedgersPlaceIsRefusedWithoutWaitingAndLeftAsItIs) {
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    harbex_test::write_file(root / "new.txt", "abc");
    testing::internal::CaptureStderr();
    // Opening a FIFO for reading normally blocks until a writer appears, so ack runs on its own
    // thread and the test can give up waiting after 30 seconds.
    auto acked = std::async(std::launch::async, [&] { local_sync::ack(root, {root / "new.txt"}); });
    if (acked.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A non-blocking open for writing fails at once when no reader is there, so this rescue
        // cannot hang as well.
        int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);  // lets a stuck open() go
        if (writer >= 0)
            ::close(writer);
    }
    // The thread must finish before the captured stderr is collected, or its message could be
    // missed.
    acked.get();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "无法读取 " + file.string() + "：不是普通文件；这次不会改写它\n");
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Ledger, ASecondSetAsideKeepsTheFirstCopy) {
    // The byte 0xFF never occurs in UTF-8. An empty path list is enough to load the file, set it
    // aside and save it.
    harbex_test::write_file(file, "one\t1\t1\n\xff");
    local_sync::ack(root, {});
    local_sync::RUNTIME.with([](local_sync::Runtime& rt) { rt = {}; });  // the next start
    harbex_test::write_file(file, "two\t2\t2\n\xfe");
    local_sync::ack(root, {});
    // The second original is appended after a line feed, because the first did not end in one.
    EXPECT_EQ(harbex_test::read_file(file.string() + ".broken"),
              "one\t1\t1\n\xff\ntwo\t2\t2\n\xfe");
    EXPECT_EQ(harbex_test::read_file(file), "two\t2\t2");
}

TEST_F(Ledger, AcknowledgingTheRootRecordsNothingButStillDiscardsStagedCopies) {
    harbex_test::write_file(dir / "home" / "conflict-temp" / "c1" / "x.txt", "staged");
    local_sync::ack(root, {root, dir / "home" / "conflict-temp" / "c1" / "x.txt"});
    EXPECT_EQ(harbex_test::read_file(file), "");
    // The existence check tells a saved empty ledger from a file that was never written.
    EXPECT_TRUE(fs::exists(file));
    // The whole staging folder c1 goes, not just the acknowledged file in it.
    EXPECT_FALSE(fs::exists(dir / "home" / "conflict-temp" / "c1"));
}

TEST(LedgerWithoutAPlace, RecordsInMemoryOnly) {
    harbex_test::TempDir dir;
    harbex_test::ScopedEnv a{"LOCALAPPDATA", std::nullopt};
    harbex_test::ScopedEnv b{"USERPROFILE", std::nullopt};
    harbex_test::ScopedEnv h{"HARBEX_HOME", (dir / "home").string()};
    // A plain TEST has no fixture SetUp, so both process-wide states are reset by hand.
    conflicts::reset_for_tests();
    local_sync::RUNTIME.with([](local_sync::Runtime& rt) { rt = {}; });
    EXPECT_EQ(local_sync::ledger_file(), std::nullopt);
    harbex_test::write_file(dir / "root" / "f", "x");
    harbex_test::write_file(dir / "home" / "conflict-temp" / "c" / "f", "staged");
    local_sync::ack(dir / "root", {dir / "root" / "f", dir / "home" / "conflict-temp" / "c" / "f"});
    EXPECT_EQ(local_sync::RUNTIME.with([](local_sync::Runtime& rt) { return rt.ledger.size(); }),
              1u);
    EXPECT_FALSE(fs::exists(dir / "home" / "conflict-temp" / "c" / "f"));
    {
        // With LOCALAPPDATA still unset the path is built from the profile folder. It is only
        // computed, so /u need not exist.
        harbex_test::ScopedEnv p{"USERPROFILE", "/u"};
        EXPECT_EQ(local_sync::ledger_file(), fs::path("/u/AppData/Local/harbex/local-sync.txt"));
    }
}

}  // namespace
