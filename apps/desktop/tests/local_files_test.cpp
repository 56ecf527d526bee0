// Picked files: turning paths into entries, the token registry and the ranged read.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>

#include "core/local_files.hpp"
#include "core/state.hpp"
#include "support/env.hpp"
#include "support/gateway_fixture.hpp"

using namespace harbex_desktop;
using harbex_test::TempDir;
using harbex_test::write_file;
namespace fs = std::filesystem;
namespace lf = harbex_desktop::local_files;

namespace {

// Flattens entries into strings that can be compared as one list. A slash marks a folder, so an
// empty folder cannot pass for a file of the same name.
std::vector<std::string> paths_of(const std::vector<lf::ShellEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.path + (e.directory ? "/" : ""));
    return out;
}

}  // namespace

TEST(LocalFiles, JunkNames) {
    // Whole names and endings match in any letter case, and "~$" counts at the start of a name.
    for (const char* junk : {"thumbs.db", "Thumbs.DB", "DESKTOP.INI", "~$report.docx", "a.TMP",
                             "x.crdownload", "y.Partial"})
        EXPECT_TRUE(lf::junk_name(junk)) << junk;
    // Near misses: "tmp" has no dot, "a.tmpx" goes on after the ending, and "a~$b" has the mark in
    // the middle.
    for (const char* kept : {"", ".hidden", "thumbs.db.txt", "a~$b", "tmp", "a.tmpx", "Thümbs.db"})
        EXPECT_FALSE(lf::junk_name(kept)) << kept;
}

TEST(LocalFiles, RelativePaths) {
    EXPECT_EQ(*lf::relative_path("/a/b/c.txt", "/a"), "b/c.txt");
    // Doubled slashes and "." steps are dropped before the comparison.
    EXPECT_EQ(*lf::relative_path("/a//b/./c.txt", "/a/"), "b/c.txt");
    // The folder itself has no path below itself, so it is an error and not an empty string.
    EXPECT_EQ(lf::relative_path("/a", "/a").error(), "路径无效");
    EXPECT_EQ(lf::relative_path("/x/b", "/a").error(), "路径无效");
    // As text this begins with "/a", but the ".." leads out of it.
    EXPECT_EQ(lf::relative_path("/a/../b", "/a").error(), "路径无效");
    // A lone 0xFF byte is not valid UTF-8 and could not go into JSON. It becomes U+FFFD, the three
    // bytes EF BF BD.
    EXPECT_EQ(*lf::relative_path("/a/\xFF.txt", "/a"), "\xEF\xBF\xBD.txt");
}

TEST(LocalFiles, ImportOrderAndFolderEntries) {
    TempDir dir;
    auto docs = dir / "Docs";
    fs::create_directories(docs / "empty");
    fs::create_directories(docs / "sub" / "deeper");
    fs::create_directories(docs / "only-junk");
    write_file(docs / "b.txt", "bb");
    write_file(docs / "A.txt", "a");
    write_file(docs / "sub" / "deeper" / "z.txt", "z");
    write_file(docs / "only-junk" / "Thumbs.DB", "x");
    write_file(docs / "~$lock", "x");
    write_file(dir / "report.pdf", "pdf");
    // Links are left out both inside a folder and when picked directly, so neither of these two
    // appears in the result.
    fs::create_symlink(dir / "report.pdf", docs / "link.pdf");
    fs::create_symlink(dir / "report.pdf", dir / "picked-link");

    lf::TokenMap tokens;
    auto got = lf::import({dir / "report.pdf", docs, dir / "picked-link"}, tokens);
    ASSERT_TRUE(got.ok()) << got.error();
    // Picks keep the order they were given in, and a folder's content is sorted. A folder without
    // usable files gets an entry of its own, as "only-junk" does. "sub" gets none, because the
    // path of z.txt already implies it.
    EXPECT_EQ(paths_of(*got),
              (std::vector<std::string>{"report.pdf", "Docs/A.txt", "Docs/b.txt", "Docs/empty/",
                                        "Docs/only-junk/", "Docs/sub/deeper/z.txt"}));
    const auto& file = (*got)[0];
    EXPECT_EQ(file.name, "report.pdf");
    EXPECT_EQ(file.size, 3u);
    EXPECT_TRUE(std::regex_match(file.token, std::regex("[0-9a-f]{32}")));
    EXPECT_FALSE(file.directory);
    // The file clock may count from its own epoch, so the time is converted to the system clock
    // first and then to milliseconds since 1970.
    auto mtime = fs::last_write_time(dir / "report.pdf");
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                  .count();
    EXPECT_EQ(file.modified, static_cast<std::uint64_t>(ms));
    // Index 3 is "Docs/empty/". A folder has nothing to read, so it carries no token, size or
    // time.
    const auto& folder = (*got)[3];
    EXPECT_EQ(folder.name, "empty");
    EXPECT_EQ(folder.token, "");
    EXPECT_EQ(folder.size, 0u);
    EXPECT_EQ(folder.modified, 0u);
    EXPECT_TRUE(folder.directory);
    // One token for each file: report.pdf, A.txt, b.txt and z.txt. The two folder entries add
    // none.
    EXPECT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens.at(file.token).path, dir / "report.pdf");

    // ordered_json keeps the fields in the order they were added, so the text can be compared
    // exactly.
    nlohmann::ordered_json j = file;
    EXPECT_EQ(j.dump(), R"({"token":")" + file.token +
                            R"(","name":"report.pdf","size":3,"modified":)" + std::to_string(ms) +
                            R"(,"path":"report.pdf","directory":false})");
}

TEST(LocalFiles, SkippedAndFailingItems) {
    TempDir dir;
    write_file(dir / "x.TMP", "");
    write_file(dir / "~$doc", "");
    fs::create_symlink(dir / "x.TMP", dir / "link");
    fs::create_directories(dir / "junkonly");
    write_file(dir / "junkonly" / "Thumbs.DB", "");
    lf::TokenMap tokens;
    // When everything picked is skipped, the import still succeeds, with an empty list.
    auto skipped = lf::import({dir / "x.TMP", dir / "~$doc", dir / "link"}, tokens);
    ASSERT_TRUE(skipped.ok());
    EXPECT_TRUE(skipped->empty());
    // A picked folder that holds only junk is kept as an empty folder under its own name.
    auto junk_folder = lf::import({dir / "junkonly"}, tokens);
    EXPECT_EQ(paths_of(*junk_folder), std::vector<std::string>{"junkonly/"});
    // An item that cannot be found fails the import, unlike an item that is skipped.
    EXPECT_EQ(lf::import({dir / "missing"}, tokens).error(), "无法读取所选项目");

    // A socket is neither file nor folder: skipped.
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string where = (dir / "sock").string();
    // A socket path has to fit into the small fixed array of sockaddr_un, so this part is left out
    // when the temporary folder's path is too long.
    if (where.size() < sizeof addr.sun_path) {
        std::strncpy(addr.sun_path, where.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        auto special = lf::import({dir / "sock"}, tokens);
        ASSERT_TRUE(special.ok());
        EXPECT_TRUE(special->empty());
    }
    ::close(s);

    if (::geteuid() != 0) {  // root reads any folder
        fs::create_directories(dir / "closed");
        fs::permissions(dir / "closed", fs::perms::none);
        EXPECT_EQ(lf::import({dir / "closed"}, tokens).error(), "无法读取文件夹");
        // Access is restored so that the temporary folder can be removed afterwards.
        fs::permissions(dir / "closed", fs::perms::owner_all);
    }
}

TEST(LocalFiles, EntryLimit) {
    TempDir dir;
    auto tree = dir / "tree";
    fs::create_directories(tree);
    for (int i = 0; i < 20000; ++i) {
        // The temporary stream creates an empty file and closes it again at once.
        std::ofstream(tree / ("f" + std::to_string(i)));
    }
    lf::TokenMap tokens;
    auto exact = lf::import({tree}, tokens);
    ASSERT_TRUE(exact.ok()) << exact.error();
    EXPECT_EQ(exact->size(), 20000u);
    // Entry 20001: the limit itself is allowed, and one more fails the whole import instead of
    // cutting the list.
    std::ofstream(tree / "one-more");
    auto over = lf::import({tree}, tokens);
    EXPECT_EQ(over.error(), "一次最多选择 20000 项");
    // Two picks share the limit.
    auto shared = lf::import({tree / "f1", tree}, tokens);
    EXPECT_EQ(shared.error(), "一次最多选择 20000 项");
}

TEST(LocalFiles, RangeGrammar) {
    // The end is exclusive, unlike in the header: "bytes=2-4" gives start 2 and end 5, which is 3
    // bytes. A refused range has both at 0.
    struct Case {
        std::optional<std::string> range;
        std::uint64_t total;
        std::uint16_t status;
        std::uint64_t start, end;
    };
    // The most one read may return. A file one byte larger is refused when asked for whole, while
    // "bytes=1-" leaves exactly 16777216 bytes and passes.
    const std::uint64_t mib16 = 16ull * 1024 * 1024;
    // A blank header still counts as a range and gives 206, where a missing one gives 200. An end
    // past the file is clamped, even at the largest 64-bit number, where adding 1 would wrap to 0.
    // A start that does not fit into 64 bits is refused. An empty file accepts a start of 0 but
    // not of 1.
    const std::vector<Case> cases = {
        {std::nullopt, 10, 200, 0, 10},
        {"", 10, 206, 0, 10},
        {" \t ", 10, 206, 0, 10},
        {"bytes=0-", 10, 206, 0, 10},
        {"bytes=2-4", 10, 206, 2, 5},
        {"bytes=0-999", 10, 206, 0, 10},
        {"bytes=+3-", 10, 206, 3, 10},
        {"  bytes=9-9  ", 10, 206, 9, 10},
        {"bytes=0-18446744073709551615", 10, 206, 0, 10},
        {"bytes=10-", 10, 416, 0, 0},
        {"bytes=11-12", 10, 416, 0, 0},
        {"bytes=-5", 10, 416, 0, 0},
        {"bytes=5-2", 10, 416, 0, 0},
        {"bytes=0-1,3-4", 10, 416, 0, 0},
        {"Bytes=0-1", 10, 416, 0, 0},
        {"bytes=abc", 10, 416, 0, 0},
        {"bytes=1", 10, 416, 0, 0},
        {"bytes=", 10, 416, 0, 0},
        {"bytes=+-3", 10, 416, 0, 0},
        {"bytes=1-x", 10, 416, 0, 0},
        {"bytes=18446744073709551616-", 10, 416, 0, 0},
        {"items=0-1", 10, 416, 0, 0},
        {std::nullopt, 0, 200, 0, 0},
        {"bytes=0-", 0, 206, 0, 0},
        {"bytes=0-5", 0, 206, 0, 0},
        {"bytes=1-", 0, 416, 0, 0},
        {std::nullopt, mib16 + 1, 416, 0, 0},
        {"", mib16 + 1, 416, 0, 0},
        {"bytes=0-16777215", mib16 + 1, 206, 0, mib16},
        {"bytes=0-16777216", mib16 + 1, 416, 0, 0},
        {"bytes=1-", mib16 + 1, 206, 1, mib16 + 1},
    };
    for (const auto& c : cases) {
        // Keeps a missing header apart from an empty one, which the table expects to be answered
        // differently.
        std::optional<std::string_view> range;
        if (c.range)
            range = *c.range;
        auto s = lf::plan_slice(range, c.total);
        EXPECT_EQ(s.status, c.status) << c.range.value_or("(none)") << " of " << c.total;
        EXPECT_EQ(s.start, c.start) << c.range.value_or("(none)");
        EXPECT_EQ(s.end, c.end) << c.range.value_or("(none)");
    }
}

TEST(LocalFiles, ReadsCurrentContentUnderValidTokens) {
    TempDir dir;
    write_file(dir / "ten", "0123456789");
    lf::TokenMap tokens;
    auto entries = lf::import({dir / "ten"}, tokens);
    const std::string token = (*entries)[0].token;

    auto part = lf::read(tokens, token, std::string_view("bytes=2-4"));
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.bytes, "234");
    EXPECT_EQ(part.start, 2u);
    EXPECT_EQ(part.end, 5u);
    EXPECT_EQ(part.total, 10u);
    // Offset 10 is one past the last byte. The refusal still reports the total, so the caller can
    // tell which ranges exist.
    auto refused = lf::read(tokens, token, std::string_view("bytes=10-"));
    EXPECT_EQ(refused.status, 416);
    EXPECT_EQ(refused.total, 10u);
    EXPECT_TRUE(refused.bytes.empty());

    // The file is reopened on every read.
    write_file(dir / "ten", "abc");
    auto fresh = lf::read(tokens, token, std::nullopt);
    EXPECT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.bytes, "abc");
    fs::remove(dir / "ten");
    // The token is still in the map, but a file that is gone answers like an unknown token.
    EXPECT_EQ(lf::read(tokens, token, std::nullopt).status, 404);

    // One token is too short, one has a character outside the hex digits, one is too long, and the
    // last has the right form but was not issued.
    for (std::string bad : {token.substr(0, 15), token.substr(0, 8) + "-" + token.substr(9),
                            std::string(65, 'a'), std::string(32, 'b')})
        EXPECT_EQ(lf::read(tokens, bad, std::nullopt).status, 404) << bad;

    // A picked file replaced by a pipe answers 404 instead of blocking the reader.
    ASSERT_EQ(::mkfifo((dir / "ten").c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a plain open
    // would hang the test.
    EXPECT_EQ(lf::read(tokens, token, std::nullopt).status, 404);
}

TEST(LocalFiles, SessionEndForgetsTokens) {
    TempDir dir;
    write_file(dir / "a.txt", "a");
    harbex_test::GatewayHarness gw;
    auto& st = gw.state();
    auto first = st.import_paths({dir / "a.txt"});
    auto second = st.import_paths({dir / "a.txt"});
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE((*first)[0].token, (*second)[0].token);  // picked twice, two tokens
    EXPECT_EQ(st.read_local((*first)[0].token, std::nullopt).bytes, "a");
    // Leaves a drop waiting, so that the last check can show that clearing the tokens forgets it
    // as well.
    st.note_drop({dir / "a.txt"});
    st.clear_tokens();
    EXPECT_EQ(st.read_local((*first)[0].token, std::nullopt).status, 404);
    EXPECT_EQ(st.read_local((*second)[0].token, std::nullopt).status, 404);
    EXPECT_FALSE(st.drop_pending());
}

TEST(LocalFiles, APickedFileSwappedForAnotherIsNeverServed) {
    TempDir dir;
    write_file(dir / "secret", "not for the page");
    write_file(dir / "other" / "a.txt", "other a");
    harbex_test::GatewayHarness gw;
    // Reads through the gateway's HTTP route, so the checks cover what the page itself would
    // receive.
    auto serve = [&](const std::string& token) {
        return gw.get("/harbex/shell/file?token=" + token);
    };
    // Each case picks its own file, swaps what its path names, and asks for the bytes.
    struct Case {
        const char* what;
        std::function<void(const fs::path& picked)> swap;
    };
    const std::vector<Case> cases = {
        {"a link to another file",
         [&](const fs::path& p) {
             fs::remove(p);
             fs::create_symlink(dir / "secret", p);
         }},
        {"another file renamed over it",
         [&](const fs::path& p) {
             write_file(dir / "new", "replaced");
             // The path still names a regular file after the rename, so only the identity of the
             // file can tell it from the one picked.
             fs::rename(dir / "new", p);
         }},
        {"its folder swapped for a link to another folder",
         [&](const fs::path& p) {
             // Here the last part of the path is an ordinary file and the link sits one level up,
             // so looking for a link at the end of the path is not enough.
             fs::remove_all(p.parent_path());
             fs::create_directory_symlink(dir / "other", p.parent_path());
         }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case gets its own folder, such as "pick0", because the last one deletes the folder
        // around its file.
        const fs::path picked = dir / ("pick" + std::to_string(i)) / "a.txt";
        write_file(picked, "picked");
        auto entries = gw.state().import_paths({picked});
        ASSERT_TRUE(entries.ok() && entries->size() == 1) << cases[i].what;
        const std::string token = (*entries)[0].token;
        // Reading before the swap shows that the token worked, so the 404 afterwards is due to the
        // swap.
        EXPECT_EQ(serve(token).body, "picked") << cases[i].what;
        cases[i].swap(picked);
        auto swapped = serve(token);
        EXPECT_EQ(swapped.status, 404) << cases[i].what;
        EXPECT_EQ(swapped.body, "文件不存在") << cases[i].what;
    }

    // The same file written again in place is still the file picked, with its new content.
    write_file(dir / "kept.txt", "first");
    auto kept = gw.state().import_paths({dir / "kept.txt"});
    ASSERT_TRUE(kept.ok());
    // Writing in place changes the content but keeps the file's identity, which is what separates
    // this from the rename above.
    write_file(dir / "kept.txt", "second");
    EXPECT_EQ(serve((*kept)[0].token).body, "second");
}
