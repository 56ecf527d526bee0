// Where the web view's downloads are saved: the folder, the safe name and the free name.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "platform/gui/downloads.hpp"
#include "support/env.hpp"

using namespace harbex_desktop::platform;
using harbex_test::TempDir;
namespace fs = std::filesystem;

// The three arguments are tried in order: the explicit setting, the folder the system names, then
// "Downloads" under the home folder. Each step gives way only when its value is unusable.
TEST(Downloads, TheUsersDownloadFolder) {
    const fs::path home = "/home/u";
    EXPECT_EQ(download_folder("/data/dl", fs::path("/home/u/下载"), home), "/data/dl");
    EXPECT_EQ(download_folder(" /data/dl ", std::nullopt, home), "/data/dl");
    // An absent, an empty and a relative setting all count as no setting, so the second argument
    // decides.
    for (std::optional<std::string_view> unusable :
         {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
          std::optional<std::string_view>{"rel/dl"}})
        EXPECT_EQ(download_folder(unusable, fs::path("/home/u/下载"), home), "/home/u/下载");
    // A folder setting that names the home folder itself means none was chosen.
    EXPECT_EQ(download_folder(std::nullopt, home, home), "/home/u/Downloads");
    EXPECT_EQ(download_folder(std::nullopt, std::nullopt, home), "/home/u/Downloads");
}

TEST(Downloads, SafeNames) {
    struct Case {
        std::string suggested, name;
    };
    // Both slash kinds separate folders and only the text after the last one survives, so
    // "a\\b\\c.txt" gives "c.txt" while "dir/" leaves nothing and becomes "download". Control
    // characters are dropped rather than replaced, and a leading dot stays.
    for (const auto& c : std::vector<Case>{{"report.pdf", "report.pdf"},
                                           {"../../etc/passwd", "passwd"},
                                           {"a\\b\\c.txt", "c.txt"},
                                           {"  报告 2024.docx ", "报告 2024.docx"},
                                           {"a\nb\x01.txt", "ab.txt"},
                                           {"", "download"},
                                           {"..", "download"},
                                           {"dir/", "download"},
                                           {".hidden", ".hidden"}})
        EXPECT_EQ(safe_download_name(c.suggested), c.name) << c.suggested;
    std::string wide;
    for (int i = 0; i < 200; ++i)
        wide += "文";
    // The engine's temporary name, the download's name and ".wkdownload", must fit 255 bytes;
    // 82 CJK characters (246 bytes) no longer fit and 81 (243 bytes) still do.
    struct Long {
        std::string suggested;
        std::size_t bytes;
        std::string ends;
    };
    // The suffix takes 11 bytes, which leaves 244 for the name. A cut keeps the extension and
    // whole characters: ".pdf" leaves 240 bytes, exactly 80 characters of three bytes, while 82
    // characters without an extension drop to 81, since 244 would split one. "x" plus 81
    // characters is exactly 244 and stays whole.
    for (const auto& c : std::vector<Long>{{wide + ".pdf", 240 + 4, "文.pdf"},
                                           {wide.substr(0, 82 * 3), 243, "文文"},
                                           {wide.substr(0, 81 * 3), 243, "文文"},
                                           {std::string(300, 'a') + ".txt", 244, "a.txt"},
                                           {"x" + wide.substr(0, 81 * 3), 244, "文文"}}) {
        const auto cut = safe_download_name(c.suggested);
        EXPECT_EQ(cut.size(), c.bytes) << cut;
        EXPECT_LE(cut.size() + std::string_view(".wkdownload").size(), 255u);
        EXPECT_TRUE(cut.ends_with(c.ends)) << cut;
    }
}

TEST(Downloads, FailuresAreToldInTheUsersWords) {
    struct Case {
        unsigned status;
        DownloadFault fault;
        std::string text;
    };
    // A refusing status outranks the fault, so 500 and 404 name the HTTP code although the fault
    // says network. With 200 or 0 the fault picks the text.
    for (const auto& c : std::vector<Case>{
             {200, DownloadFault::network, "下载没有完成：网络连接中断"},
             {0, DownloadFault::network, "下载没有完成：网络连接中断"},
             {200, DownloadFault::destination, "下载没有完成：无法写入下载文件夹"},
             {500, DownloadFault::network, "下载没有完成：云盘服务拒绝了这次下载（HTTP 500）"},
             {404, DownloadFault::network, "下载没有完成：云盘服务拒绝了这次下载（HTTP 404）"},
         })
        EXPECT_EQ(download_failure_text(c.status, c.fault), c.text) << c.status;
}

TEST(Downloads, FreeNamesNeverOverwrite) {
    TempDir dir;
    const auto folder = dir / "Downloads";  // made when missing
    harbex_test::write_file(folder / "report.txt", "kept");
    auto first = reserve_download(folder, "report.txt");
    // Nothing is written between the two calls, so the first must itself have claimed "report
    // (1).txt" for this one to move on to (2).
    auto second = reserve_download(folder, "report.txt");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "report (1).txt");
    EXPECT_EQ(second->filename(), "report (2).txt");
    EXPECT_EQ(harbex_test::read_file(folder / "report.txt"), "kept");
    EXPECT_EQ(reserve_download(folder, ".bashrc")->filename(), ".bashrc");
    // The leading dot starts no extension, so the counter goes at the end of the name instead of
    // before ".bashrc".
    EXPECT_EQ(reserve_download(folder, ".bashrc")->filename(), ".bashrc (1)");
    // A link in the way is a name taken, not a way to write elsewhere.
    fs::create_symlink(dir / "elsewhere", folder / "x.txt");
    // The link's target does not exist, so a check that follows links would take "x.txt" for free
    // and create the file at the target.
    EXPECT_EQ(reserve_download(folder, "x.txt")->filename(), "x (1).txt");
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));

    // Fifty downloads of one name at once: fifty files.
    std::vector<std::thread> threads;
    // Sized before the threads start: each writes only its own element, so they need no lock and
    // nothing reallocates under them.
    std::vector<std::optional<fs::path>> got(50);
    for (int i = 0; i < 50; ++i)
        threads.emplace_back([&, i] { got[i] = reserve_download(folder, "same.bin"); });
    for (auto& t : threads)
        t.join();
    std::set<fs::path> names;
    for (const auto& g : got) {
        // Checked only after every join, because a failed assertion returns early and destroying a
        // joinable thread ends the process.
        ASSERT_TRUE(g);
        names.insert(*g);
    }
    // The set folds equal paths together, so 50 entries mean that no two threads got the same
    // name: one plain and 49 numbered.
    EXPECT_EQ(names.size(), 50u);
    EXPECT_TRUE(names.contains(folder / "same.bin"));
    EXPECT_TRUE(names.contains(folder / "same (49).bin"));
}
