// Installer names, the digest commit and the 200 ms event rule of the installer download.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/env.hpp"
#include "support/update_state.hpp"
#include "update/download.hpp"

using namespace harbex_desktop;
using namespace harbex_desktop::update;
using harbex_test::read_file;
using harbex_test::TempDir;
using harbex_test::write_file;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks the decisions around an installer download without fetching anything. A file name is
// picked from the address, the platform word and the version, and the request carries the bearer
// token only to the API's own origin. Progress events are spaced by times passed in as plain
// values. The finished partial file takes its final name only if its digest matches, which is
// tested on real files.
TEST(UpdateDownload, InstallerFileNames) {
    // 76 + 4 = 80 characters is the longest segment accepted; 77 + 4 = 81 falls back to the built
    // name.
    const std::string seg80 = std::string(76, 'a') + ".pkg";
    const std::string seg81 = std::string(77, 'a') + ".pkg";
    struct Case {
        std::string url, word, version, expected;
    };
    // The last path segment is used if it is plain and has an installer ending, even one of
    // another platform, as a.exe on linux shows. Otherwise the name is built from the version and
    // the platform's own ending: "V2.0.0+exp/7" loses "+" and "/", giving harbex-V2.0.0exp7.dmg.
    // "My%20App.dmg" is not decoded but rejected, and a version with no usable character becomes
    // "update".
    const std::vector<Case> cases = {
        {"https://h/dl/Setup.DMG", "darwin", "1.2.0", "Setup.DMG"},
        {"https://h/download?id=7", "darwin", "V2.0.0+exp/7", "harbex-V2.0.0exp7.dmg"},
        {"https://h/r/My%20App.dmg", "darwin", "1.0", "harbex-1.0.dmg"},
        {"https://h/r/a.tar.gz", "darwin", "1.0", "harbex-1.0.dmg"},
        {"https://h/r/setup", "darwin", "1.0", "harbex-1.0.dmg"},
        {"https://h/r/.", "darwin", "1.0", "harbex-1.0.dmg"},
        {"https://h/", "darwin", "1.0", "harbex-1.0.dmg"},
        {"https://h/r/" + seg81, "darwin", "1.0", "harbex-1.0.dmg"},
        {"https://h/r/" + seg80, "darwin", "1.0", seg80},
        {"https://h/r/app.AppImage?x=1#y", "darwin", "1.0", "app.AppImage"},
        {"https://h/r/a.exe", "linux", "1.0", "a.exe"},
        {"https://h/r/x", "windows", "1.0", "harbex-1.0-setup.exe"},
        {"https://h/r/x", "linux", "版本", "harbex-update.AppImage"},
        {"not a url", "linux", "3", "harbex-3.AppImage"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installer_file_name(c.url, c.word, c.version), c.expected) << c.url;
    EXPECT_EQ(safe_version("V2.0.0+exp/7"), "V2.0.0exp7");
    EXPECT_EQ(safe_version(" "), "update");
}

TEST(UpdateDownload, DefaultByteLimitIsTwoGibibytes) {
    EXPECT_EQ(DownloadOptions{}.byte_limit, 2147483648ULL);
    EXPECT_EQ(kInstallerByteLimit, 1ULL << 31);
}

TEST(UpdateDownload, ChunkEventsAtLeast200msApart) {
    ChunkCadence cadence;
    EXPECT_TRUE(cadence.due(0ns));  // the first chunk always reports
    // Asking due() records nothing; only sent() moves the start of the 200 ms, so a caller has to
    // report each event it sends.
    cadence.sent(5s);
    EXPECT_FALSE(cadence.due(5s));
    EXPECT_FALSE(cadence.due(5s + 199'999'999ns));
    EXPECT_TRUE(cadence.due(5s + 200'000'000ns));
    EXPECT_TRUE(cadence.due(6s + 1ns));
}

TEST(UpdateDownload, CommitKeepsOnlyAMatchingDigest) {
    TempDir dir;
    // The digest is passed in and not computed from the file: 64 times "c" is not the digest of
    // "new", yet the commit below succeeds.
    const std::string digest(64, 'c');
    auto partial = dir / "1.0-a.dmg.partial";
    auto final_path = dir / "1.0-a.dmg";

    write_file(partial, "new");
    write_file(final_path, "stale");
    // The expected digest may be in capitals and have white space around it. An older file at the
    // final name is replaced.
    auto ok = commit_hashed(partial, final_path, digest, "  " + std::string(64, 'C') + "\n");
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, final_path);
    EXPECT_EQ(read_file(final_path), "new");
    EXPECT_FALSE(fs::exists(partial));

    write_file(partial, "new");
    auto wrong = commit_hashed(partial, final_path, digest, std::string(63, 'c') + "d");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "安装包校验不一致，已删除下载");
    EXPECT_FALSE(fs::exists(partial));

    // A folder with content at the final name cannot be replaced: the partial file goes.
    fs::remove(final_path);
    write_file(final_path / "keep", "x");
    write_file(partial, "new");
    auto blocked = commit_hashed(partial, final_path, digest, digest);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "无法保存安装包");
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_TRUE(fs::exists(final_path / "keep"));
}

TEST(UpdateDownload, BearerTokenOnlyForTheApiOrigin) {
    auto signed_in = harbex_test::update_state("http://127.0.0.1:8080", "tok");
    auto signed_out = harbex_test::update_state("http://127.0.0.1:8080");
    struct Case {
        std::string url;
        bool carries;
    };
    for (const auto& c : std::vector<Case>{
             {"http://127.0.0.1:8080/dl/a.dmg", true},
             {"HTTP://127.0.0.1:8080/dl/a.dmg", true},
             {"http://localhost:8080/dl/a.dmg", false},
             {"https://127.0.0.1:8080/dl/a.dmg", false},
             {"http://127.0.0.1:8081/dl/a.dmg", false},
             {"http://127.0.0.1/dl/a.dmg", false},
         }) {
        auto in = installer_request(*signed_in, c.url);
        EXPECT_EQ(http::find_header(in.headers, "Authorization").has_value(), c.carries) << c.url;
        EXPECT_TRUE(installer_request(*signed_out, c.url).headers.empty()) << c.url;
    }
    // The request goes to the address as it was checked, without its fragment.
    EXPECT_EQ(installer_request(*signed_in, "http://H:80/a/../b.dmg#x").url, "http://h/b.dmg");
}
