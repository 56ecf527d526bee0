// Configuration, product name, data folders, device identity and the small files they live in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "core/device.hpp"
#include "core/files.hpp"
#include "core/identity.hpp"
#include "core/product.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "support/env.hpp"
#include "support/file_size_limit.hpp"

using namespace harbex_desktop;
using harbex_test::ScopedEnv;
using harbex_test::TempDir;

namespace {

// Runs the desktop core against tables of inputs and real files in temporary folders, comparing
// results, error texts, permission bits and folder listings with fixed expectations. Where
// behaviour depends on settings, the environment variables are set or cleared through ScopedEnv
// objects first, and the code under test is called while they are in scope. The file tests use two
// local helpers: a sorted folder listing, which shows whether a write left an extra entry, and a
// reader of permission bits.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Drops the file type and keeps the permission, setuid, setgid and sticky bits. stat follows
// links, so a link reports its target's mode. The struct starts zeroed, so a failed stat gives 0
// instead of garbage.
unsigned mode_of(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(Text, TrimsUnicodeSpaceOnly) {
    // The ideographic space, tab and newline go from the ends, while the space between the letters
    // stays.
    EXPECT_EQ(text::trim("\u3000 a b\t\n"), "a b");
    EXPECT_EQ(text::trim("\u00a0x\u2003"), "x");
    EXPECT_EQ(text::trim("云盘"), "云盘");
    EXPECT_EQ(text::trim(""), "");
    // The count is in code points, not bytes: these two characters take six bytes in UTF-8.
    EXPECT_EQ(text::first_scalars("汀岚云盘", 2), "汀岚");
    EXPECT_FALSE(text::valid_utf8("\xff"));
    EXPECT_FALSE(text::valid_utf8("\xed\xa0\x80"));  // a UTF-16 surrogate
}

// A broken escape is copied through unchanged and decoding resumes after it: in "%4g%41" the "%4g"
// stays and "%41" becomes "A".
TEST(Text, PercentDecodingKeepsMalformedEscapes) {
    struct Case {
        std::string_view in;
        // Governs literal plus signs only. With it set, "a+b%2B" gives "a b+", because the escaped
        // plus is still decoded to a plus.
        bool plus_is_space;
        std::string out;
    };
    // The last row needs the counted string constructor, since a plain "\0" literal would convert
    // to an empty string.
    const std::vector<Case> cases = {
        {"a%20b%2Fc", false, "a b/c"},
        {"%e6%b1%80", false, "\xe6\xb1\x80"},
        {"%", false, "%"},
        {"%4", false, "%4"},
        {"%4g%41", false, "%4gA"},
        {"ab%41", false, "abA"},
        {"a+b%2B", false, "a+b+"},
        {"a+b%2B", true, "a b+"},
        {"%00", false, std::string(1, '\0')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::percent_decode(c.in, c.plus_is_space), c.out) << c.in;
    // Bytes the predicate accepts stay as they are. The others are escaped one by one, so a
    // three-byte character turns into three escapes.
    const auto keep_alnum = [](unsigned char c) {
        return text::is_ascii_alnum(static_cast<char>(c));
    };
    EXPECT_EQ(text::percent_encode("a b/汀", keep_alnum), "a%20b%2F%E6%B1%80");
    EXPECT_EQ(text::percent_decode(text::percent_encode("a b/汀", keep_alnum)), "a b/汀");
}

TEST(Text, LossyUtf8ReplacesEachBrokenSequenceOnce) {
    // U+FFFD, the replacement character, as its three UTF-8 bytes.
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(text::lossy_utf8("汀岚 ok"), "汀岚 ok");
    // The "b" is joined separately because a hex escape takes as many hex digits as follow, and
    // "\xFFb" would be read as a single escape.
    EXPECT_EQ(text::lossy_utf8(std::string("a\xFF") + "b"), "a" + r + "b");
    EXPECT_EQ(text::lossy_utf8("\xE6\xB1"), r);                      // a cut-off sequence, once
    EXPECT_EQ(text::lossy_utf8("\xED\xA0\x80"), r + r + r);          // a surrogate is no prefix
    EXPECT_EQ(text::lossy_utf8("\xC0\xAF"), r + r);                  // an overlong form
    EXPECT_EQ(text::lossy_utf8("\xF4\x90\x80\x80"), r + r + r + r);  // past U+10FFFF
    // Mixes a stray continuation byte, a sequence interrupted by "z" and a lead byte at the very
    // end. The output must be valid UTF-8 even then.
    EXPECT_TRUE(text::valid_utf8(text::lossy_utf8("\x80\xE6\xB1z\xF0")));
}

TEST(Text, AsciiCaseHexAndHttpSpace) {
    // Only A to Z are folded. The bytes of the non-ASCII character pass through untouched.
    EXPECT_EQ(text::ascii_lowercase("Content-TYPE 汀"), "content-type 汀");
    EXPECT_TRUE(text::ascii_iequal("HTTPS://", "https://"));
    EXPECT_FALSE(text::ascii_iequal("https", "http"));
    // Optional whitespace in the HTTP sense is space and tab alone, so the CR and LF in the next
    // check survive.
    EXPECT_EQ(text::trim_ows(" \t a b\t "), "a b");
    EXPECT_EQ(text::trim_ows("\r\na"), "\r\na");
    EXPECT_EQ(text::hex_digit_value('f'), 15);
    EXPECT_EQ(text::hex_digit_value('F'), 15);
    EXPECT_EQ(text::hex_digit_value('g'), -1);
    const unsigned char bytes[] = {0x00, 0xff, 0x1a, 0xB0};
    EXPECT_EQ(text::hex_lower(bytes), "00ff1ab0");
}

// Each random byte becomes two hex digits, so 16 bytes give 32 characters. Two equal tokens would
// need a 128-bit collision, which makes the inequality check reliable in practice.
TEST(Random, HexTokensAreFreshLowerCaseDigits) {
    const std::string a = random_hex(16), b = random_hex(16);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_EQ(random_hex(32).size(), 64u);
    EXPECT_EQ(random_hex(0), "");
}

// One row sets a single variable and lists the complete expected configuration, so a variable that
// disturbs an unrelated field is caught too. An empty value leaves everything unset.
struct EnvCase {
    const char* name;
    std::optional<std::string> value;
    std::string api, web, app, code;
    bool insecure;
};

TEST(Config, EnvironmentRules) {
    const std::string built_in(config::kBuiltInApiOrigin);
    // Values are trimmed first, and a blank one falls back to the default. An origin of "///" is
    // not blank, so it ends up empty once its slashes are stripped. The app name may hold a dot
    // and run to 300 letters, while the service code refuses a dot and stops at 64. For the TLS
    // switch, blank and "0" mean off, and even the word "false" means on.
    const std::vector<EnvCase> cases = {
        {"unset", std::nullopt, built_in, "http://127.0.0.1:5173", "Harbex", "local", false},
        {"HARBEX_API_ORIGIN", "  https://pan.example.com///  ", "https://pan.example.com",
         "http://127.0.0.1:5173", "Harbex", "local", false},
        {"HARBEX_API_ORIGIN", "   ", built_in, "http://127.0.0.1:5173", "Harbex", "local", false},
        {"HARBEX_API_ORIGIN", "///", "", "http://127.0.0.1:5173", "Harbex", "local", false},
        {"HARBEX_WEB_DEV", "http://localhost:3000/", built_in, "http://localhost:3000", "Harbex",
         "local", false},
        {"HARBEX_APP_NAME", "Harbex.Pro_2-x", built_in, "http://127.0.0.1:5173", "Harbex.Pro_2-x",
         "local", false},
        {"HARBEX_APP_NAME", "9lives", built_in, "http://127.0.0.1:5173", "Harbex", "local", false},
        {"HARBEX_APP_NAME", "My App", built_in, "http://127.0.0.1:5173", "Harbex", "local", false},
        {"HARBEX_APP_NAME", std::string(300, 'a'), built_in, "http://127.0.0.1:5173",
         std::string(300, 'a'), "local", false},
        {"HARBEX_SERVICE_CODE", std::string(64, 'c'), built_in, "http://127.0.0.1:5173", "Harbex",
         std::string(64, 'c'), false},
        {"HARBEX_SERVICE_CODE", std::string(65, 'c'), built_in, "http://127.0.0.1:5173", "Harbex",
         "local", false},
        {"HARBEX_SERVICE_CODE", "acme.cn", built_in, "http://127.0.0.1:5173", "Harbex", "local",
         false},
        {"HARBEX_SERVICE_CODE", " acme_1-x ", built_in, "http://127.0.0.1:5173", "Harbex",
         "acme_1-x", false},
        {"HARBEX_TLS_INSECURE", "", built_in, "http://127.0.0.1:5173", "Harbex", "local", false},
        {"HARBEX_TLS_INSECURE", " 0 ", built_in, "http://127.0.0.1:5173", "Harbex", "local", false},
        {"HARBEX_TLS_INSECURE", "1", built_in, "http://127.0.0.1:5173", "Harbex", "local", true},
        {"HARBEX_TLS_INSECURE", "false", built_in, "http://127.0.0.1:5173", "Harbex", "local",
         true},
    };
    for (const auto& c : cases) {
        // The five variables are cleared for every row, so values from the developer's own shell
        // cannot change the outcome.
        ScopedEnv a("HARBEX_API_ORIGIN", std::nullopt), w("HARBEX_WEB_DEV", std::nullopt),
            n("HARBEX_APP_NAME", std::nullopt), s("HARBEX_SERVICE_CODE", std::nullopt),
            t("HARBEX_TLS_INSECURE", std::nullopt);
        // Optional so that the "unset" row can skip it. Being declared after the five clears, it
        // is also destroyed before them.
        std::optional<ScopedEnv> set;
        if (c.value)
            set.emplace(c.name, c.value);
        auto cfg = config::Config::from_env();
        // Adds the variable and its value to failure messages, since the checks below are shared
        // by all rows.
        SCOPED_TRACE(std::string(c.name) + "=" + c.value.value_or("<unset>"));
        EXPECT_EQ(cfg.api_origin, c.api);
        EXPECT_EQ(cfg.web_dev, c.web);
        EXPECT_EQ(cfg.app_name, c.app);
        EXPECT_EQ(cfg.service_code, c.code);
        EXPECT_EQ(cfg.tls_insecure, c.insecure);
        EXPECT_EQ(cfg.bundle_id, "cn.morvale.harbex.desktop");
    }
}

// The platform changes the parenthesised system part, while the app name and service code fill the
// tail. Whole strings are compared, so a shifted space or version fails as well.
TEST(Identity, UserAgentAndDataFolderPerPlatform) {
    EXPECT_EQ(identity::user_agent(identity::kMacos, "Harbex", "local"),
              "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like "
              "Gecko) Chrome/120.0.0.0 Safari/537.36 Harbex(local) desktop");
    EXPECT_EQ(identity::user_agent(identity::kLinux, "Acme", "t1"),
              "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/120.0.0.0 Safari/537.36 Acme(t1) desktop");
    // On macOS the third argument has no effect: "/x" does not appear in the result.
    EXPECT_EQ(identity::default_data_dir(identity::kMacos, "/home/u", "/x"),
              "/home/u/Library/Application Support/harbex-desktop");
    EXPECT_EQ(identity::default_data_dir(identity::kLinux, "/home/u", std::nullopt),
              "/home/u/.local/share/harbex-desktop");
    EXPECT_EQ(identity::default_data_dir(identity::kLinux, "/home/u", "/data"),
              "/data/harbex-desktop");
    // On Linux the override counts only when it is an absolute path. A relative one is ignored and
    // the folder under home is used.
    EXPECT_EQ(identity::default_data_dir(identity::kLinux, "/home/u", "relative"),
              "/home/u/.local/share/harbex-desktop");
}

TEST(Folders, DataAndStateFolders) {
    // These two stay in force for both blocks below. The expected fallback is the Linux path, so
    // the test assumes it runs there.
    ScopedEnv home("HOME", "/home/u"), xdg("XDG_DATA_HOME", std::nullopt);
    {
        // The override is trimmed but stays relative, and both functions return the same folder.
        ScopedEnv data("HARBEX_DATA_DIR", "  rel/dir  "), local("LOCALAPPDATA", std::nullopt);
        EXPECT_EQ(device::data_dir(), "rel/dir");
        EXPECT_EQ(product::state_dir(), "rel/dir");
    }
    {
        // A blank override counts as unset, and here the two functions part: the data folder falls
        // back to a path under home, while the state folder becomes the relative "harbex".
        ScopedEnv data("HARBEX_DATA_DIR", " "), local("LOCALAPPDATA", "");
        EXPECT_EQ(device::data_dir(), "/home/u/.local/share/harbex-desktop");
        EXPECT_EQ(product::state_dir(), "harbex");
    }
    ScopedEnv no_home("HOME", std::nullopt), data("HARBEX_DATA_DIR", std::nullopt);
    EXPECT_EQ(device::home_dir(), ".");
}

TEST(Product, CleanRules) {
    // Names are trimmed, then limited to 16 characters: the sixteen-character row passes and the
    // seventeen-character row is refused. Windows device names are refused in either case and with
    // an extension, as in "com3.txt", but lookalikes such as "COM10", "Com0" and "CONSOLE" are
    // allowed.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"汀岚云盘", "汀岚云盘"},
        {"  团队盘  ", "团队盘"},
        {std::string("一二三四五六七八九十一二三四五六"), "一二三四五六七八九十一二三四五六"},
        {"一二三四五六七八九十一二三四五六七", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"drive.", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"a/b", std::nullopt},
        {"a|b", std::nullopt},
        {"a\x01", std::nullopt},
        {"NUL", std::nullopt},
        {"nul", std::nullopt},
        {"com3.txt", std::nullopt},
        {"LPT9", std::nullopt},
        {"COM10", "COM10"},
        {"CONSOLE", "CONSOLE"},
        {"Com0", "Com0"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(product::clean(in), out);
    }
}

TEST(Product, SaveCurrentAndRoots) {
    TempDir dir;
    // The state folder does not exist yet, so saving has to create it. Home is the temporary
    // folder itself, which is where the desired root is then expected.
    ScopedEnv data("HARBEX_DATA_DIR", (dir / "state").string()),
        local("LOCALAPPDATA", std::nullopt), home("HOME", dir.path().string());
    EXPECT_EQ(product::current(), "汀岚云盘");
    auto saved = product::save("  我的盘 ");
    ASSERT_TRUE(saved.ok());
    // The trimmed name is both returned and stored, with no newline added to the file.
    EXPECT_EQ(*saved, "我的盘");
    EXPECT_EQ(harbex_test::read_file(dir / "state/product-name.txt"), "我的盘");
    EXPECT_EQ(product::current(), "我的盘");
    EXPECT_EQ(product::desired_root(), dir.path() / "我的盘");

    auto refused = product::save("a:b");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "产品名需为 1 到 16 个字，且能作为文件夹名");

    // The stored name goes through the same rules when read back. "CON" is a device name, so the
    // default takes over.
    harbex_test::write_file(dir / "state/product-name.txt", "CON");
    EXPECT_EQ(product::current(), "汀岚云盘");

    // Surrounding quotes and the newline are stripped. The recorded root is returned whether or
    // not it exists, and it is the sync folder that falls back to home plus the current product
    // name.
    harbex_test::write_file(dir / "state/sync-root.txt", "\"/data/同步\"\n");
    EXPECT_EQ(product::recorded_root(), std::filesystem::path("/data/同步"));
    EXPECT_EQ(product::sync_folder(), dir.path() / "汀岚云盘");  // recorded root does not exist
    // Nothing is left once spaces and quotes are removed, which counts as no recorded root.
    harbex_test::write_file(dir / "state/sync-root.txt", " \"\" \"");
    EXPECT_EQ(product::recorded_root(), std::nullopt);
}

TEST(Product, SaveReportsUnwritableFolder) {
    TempDir dir;
    // A plain file in the middle of the path makes creating the folder fail even for root, whom
    // permission bits would not stop.
    harbex_test::write_file(dir / "file", "x");
    ScopedEnv data("HARBEX_DATA_DIR", (dir / "file/sub").string()),
        local("LOCALAPPDATA", std::nullopt);
    auto saved = product::save("盘");
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().starts_with("无法保存产品名："));
}

TEST(Device, IdKeptReplacedAndWritten) {
    TempDir dir;
    auto folder = dir / "data";
    auto made = device::load_or_create_id(folder);
    ASSERT_TRUE(made.ok());
    // Three characters of "dv_" plus 32 hex digits.
    EXPECT_EQ(made->size(), 35u);
    EXPECT_TRUE(made->starts_with("dv_"));
    // The search starts at index 3 because the prefix itself contains characters that are not hex
    // digits.
    EXPECT_EQ(made->find_first_not_of("0123456789abcdef", 3), std::string::npos);
    EXPECT_EQ(harbex_test::read_file(folder / "device_id"), *made);
    struct stat st {};
    ASSERT_EQ(::stat((folder / "device_id").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An id of another shape is kept if it is acceptable. The newline is trimmed from the returned
    // value only.
    harbex_test::write_file(folder / "device_id", "legacy_id-1\n");
    EXPECT_EQ(*device::load_or_create_id(folder), "legacy_id-1");
    EXPECT_EQ(harbex_test::read_file(folder / "device_id"), "legacy_id-1\n");  // not rewritten

    // The first two fail on length, at 7 and 129 characters. The other two are eight bytes long
    // and fail on content: a space and "!", and bytes that are not UTF-8.
    for (std::string bad : {std::string(7, 'a'), std::string(129, 'a'), std::string("bad id!x"),
                            std::string("\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8")}) {
        harbex_test::write_file(folder / "device_id", bad);
        auto replaced = device::load_or_create_id(folder);
        ASSERT_TRUE(replaced.ok());
        EXPECT_TRUE(replaced->starts_with("dv_"));
        EXPECT_NE(*replaced, bad);
    }
}

TEST(Device, IdFolderFailure) {
    TempDir dir;
    harbex_test::write_file(dir / "file", "x");
    auto made = device::load_or_create_id(dir / "file/sub");
    ASSERT_FALSE(made.ok());
    EXPECT_TRUE(made.error().starts_with("无法创建设备目录: "));
}

TEST(Device, NameFromHostname) {
    EXPECT_EQ(device::name_from_hostname_output("box\n"), "box");
    EXPECT_EQ(device::name_from_hostname_output(""), "Desktop");
    EXPECT_EQ(device::name_from_hostname_output(" \n"), "Desktop");
    EXPECT_EQ(device::name_from_hostname_output("\xff\xfe"), "Desktop");
    // The cap is 64 characters, not bytes: the wide name below keeps 64 three-byte characters, 192
    // bytes in all.
    EXPECT_EQ(device::name_from_hostname_output(std::string(100, 'h')), std::string(64, 'h'));
    std::string wide;
    for (int i = 0; i < 70; ++i)
        wide += "云";
    EXPECT_EQ(text::scalar_count(device::name_from_hostname_output(wide)), 64u);
    EXPECT_FALSE(device::name().empty());  // the real `hostname`
}

TEST(Files, WriteReplacesTheWholeContentKeepingModeAndLinks) {
    TempDir dir;
    const auto file = dir / "setting.txt";
    ASSERT_TRUE(files::write(file, "a longer first value"));
    EXPECT_EQ(harbex_test::read_file(file), "a longer first value");
    ::chmod(file.c_str(), 0640);
    // A shorter second value would expose any tail left over from the first.
    ASSERT_TRUE(files::write(file, "short"));
    EXPECT_EQ(harbex_test::read_file(file), "short");
    EXPECT_EQ(mode_of(file), 0640u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"setting.txt"});  // nothing beside it

    // A setting kept elsewhere through a link stays there, and the link stays a link.
    harbex_test::write_file(dir / "elsewhere" / "real.txt", "old");
    // The relative target is resolved from the link's own folder, not from the working directory.
    std::filesystem::create_symlink("elsewhere/real.txt", dir / "linked.txt");
    ASSERT_TRUE(files::write(dir / "linked.txt", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "linked.txt"));
    EXPECT_EQ(harbex_test::read_file(dir / "elsewhere" / "real.txt"), "new");
    // A temporary file left next to the real file, not next to the link, would show up here.
    EXPECT_EQ(names_in(dir / "elsewhere"), std::vector<std::string>{"real.txt"});
}

TEST(Files, TheShellsOwnFoldersAndFilesAreTheUsersAlone) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const auto deep = dir / "data" / "harbex" / "updates";
    ASSERT_TRUE(files::create_dirs(deep));
    // Every level created on the way is private, not just the last one.
    for (const auto& folder : {dir / "data", dir / "data" / "harbex", deep})
        EXPECT_EQ(mode_of(folder), 0700u) << folder;
    EXPECT_EQ(mode_of(dir.path()), 0755u);  // one that was there keeps its bits
    ASSERT_TRUE(files::create_dirs(deep));  // and so does one made before

    ASSERT_TRUE(files::write(deep / "device-id.txt", "dv_1"));
    ASSERT_TRUE(files::append(deep / "log.txt", "line"));
    EXPECT_EQ(mode_of(deep / "device-id.txt"), 0600u);
    EXPECT_EQ(mode_of(deep / "log.txt"), 0600u);

    harbex_test::write_file(dir / "plain", "a file where a folder should be");
    EXPECT_EQ(files::create_dirs(dir / "plain" / "x").error(), "Not a directory");

    // The web view's folders, left open by an older build, are narrowed; a link is not followed.
    const auto open_folder = dir / "data" / "webview";
    std::filesystem::create_directory(open_folder);
    ::chmod(open_folder.c_str(), 0755);
    // Unlike create_dirs, which leaves an existing folder's bits alone, this call tightens 0755 to
    // 0700.
    ASSERT_TRUE(files::create_private_dirs(open_folder));
    EXPECT_EQ(mode_of(open_folder), 0700u);
    // The link points at the 0755 temporary folder, so following it would change bits that the
    // last check expects untouched.
    std::filesystem::create_directory_symlink(dir.path(), dir / "data" / "link");
    ASSERT_TRUE(files::create_private_dirs(dir / "data" / "link"));
    EXPECT_EQ(mode_of(dir.path()), 0755u);
}

TEST(Files, AStateFileThatIsNotARegularFileOfItsSizeIsRefusedAtOnce) {
    TempDir dir;
    const auto fifo = dir / "fifo";
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "endless");
    std::filesystem::create_directory(dir / "folder");
    // Sparse: a file of a gigabyte that takes no room.
    const auto huge = dir / "huge";
    harbex_test::write_file(huge, "");
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);
    const auto fits = dir / "fits";
    harbex_test::write_file(fits, std::string(1000, 'x'));

    struct Case {
        std::filesystem::path path;
        std::size_t limit;
        std::string said;  // "" when the file is read
    };
    // The limit is inclusive: the same 1000-byte file is refused at 999 and read at 1000. The
    // first three rows are refused for their kind, whatever the limit.
    const std::vector<Case> cases = {
        {fifo, files::kSmallFileLimit, "不是普通文件"},
        {dir / "endless", files::kSmallFileLimit, "不是普通文件"},
        {dir / "folder", files::kSmallFileLimit, "不是普通文件"},
        {huge, files::kSmallFileLimit, "超过 4194304 字节"},
        {fits, 999, "超过 999 字节"},
        {fits, 1000, ""},
    };
    for (const auto& c : cases) {
        // Only one stderr capture can be active at a time, so each path through the loop ends it
        // before the next row.
        testing::internal::CaptureStderr();
        // The read runs on its own thread so that a blocked open becomes a test failure after 30
        // seconds instead of a hang. The future must still be collected before the row ends,
        // because the lambda refers to it.
        auto reading = std::async(std::launch::async, [&] { return files::read(c.path, c.limit); });
        if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Let a reader stuck in open() go before failing.
            int writer = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
            // A non-blocking open for writing fails at once when no reader holds the FIFO, so
            // there may be nothing to close.
            if (writer >= 0)
                ::close(writer);
            (void)reading.get();
            testing::internal::GetCapturedStderr();
            ADD_FAILURE() << c.path << " held the read";
            continue;
        }
        auto got = reading.get();
        // Taken after the read has finished, so its message is complete.
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.said.empty()) {
            EXPECT_EQ(got, std::string(1000, 'x'));
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_FALSE(got) << c.path;
        // A refusal gives an empty result and exactly one line naming the path and the reason.
        EXPECT_EQ(said, "不读取 " + c.path.string() + "：" + c.said + "\n");
    }
    // Missing is no refusal, and says nothing.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(files::read(dir / "missing"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Here absence is a success holding no value, which lets a caller tell it apart from a failed
    // read.
    auto missing = files::read_state(dir / "missing", 10);
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(*missing);
}

TEST(Files, AFailedWriteLeavesTheOldContent) {
    TempDir dir;
    const auto file = dir / "conflicts.txt";
    harbex_test::write_file(file, "the old content");
    {
        // The disk fills up after four bytes of the new content.
        harbex_test::FileSizeLimit full(4);
        auto written = files::write(file, "new content that does not fit");
        ASSERT_FALSE(written);
        // This is the system's text for EFBIG, passed on without a prefix.
        EXPECT_EQ(written.error(), "File too large");
    }
    EXPECT_EQ(harbex_test::read_file(file), "the old content");
    // The partly written new content must be gone too, not just kept out of the old file.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"conflicts.txt"});

    // A folder in the file's place: refused, the folder untouched, nothing left beside it.
    harbex_test::write_file(dir / "taken" / "inner", "x");
    EXPECT_FALSE(files::write(dir / "taken", "value"));
    EXPECT_EQ(harbex_test::read_file(dir / "taken" / "inner"), "x");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"conflicts.txt", "taken"}));
}
