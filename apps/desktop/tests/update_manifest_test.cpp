// The release manifest: decoding, version order, installer choice and the checks on address and
// digest, plus the browser-style reading of installer addresses.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "update/manifest.hpp"
#include "update/release_check.hpp"
#include "update/web_url.hpp"

using namespace harbex_desktop;
using namespace harbex_desktop::update;
using nlohmann::json;

namespace {

// Has the form of a digest but belongs to no file: these tests check the manifest and download
// nothing.
const std::string kDigest(64, 'a');
const std::string kUrl = "https://dl.example.com/r/Drive-1.2.0.dmg";

std::string asset(const std::string& platform, const std::string& url = kUrl,
                  const std::string& digest = kDigest) {
    return json{{"platform", platform}, {"url", url}, {"sha256", digest}}.dump();
}

// The version is escaped through the JSON library, while `assets` is inserted as raw JSON text and
// must already be a complete array. The default build 0 is below the running build 1, so by itself
// it cannot make an equal version newer.
std::string release(const std::string& version, std::uint64_t build = 0,
                    const std::string& assets = "[" + asset("darwin") + "]") {
    return R"({"version":)" + json(version).dump() + R"(,"build":)" + std::to_string(build) +
           R"(,"assets":)" + assets + "}";
}

// What the check makes of a reply: "error: <text>", "none", or the chosen version.
std::string outcome(const std::string& reply_text, std::string_view word = "darwin") {
    auto reply = json::parse(reply_text);
    // The running release is fixed at 1.0.0 build 1, and the expected outcomes in the tables below
    // are relative to it.
    auto r = interpret("1.0.0", 1, word, reply);
    // The result has two levels: a failed check carries an error text, while a successful one may
    // still hold an empty optional, meaning there is nothing to install.
    if (!r)
        return "error: " + r.error();
    if (!*r)
        return "none";
    return (*r)->version;
}

struct Case {
    std::string reply;
    std::string expected;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.reply), c.expected) << c.reply;
}

}  // namespace

TEST(UpdateVersion, NewerComparesVersionThenBuild) {
    expect_cases({
        {release("1.0.0", 1), "none"},
        {release("1.0.0", 0), "none"},
        {release("1.0.0", 2), "1.0.0"},
        {release("v1.0.1", 0), "v1.0.1"},
        {release("V2", 0), "V2"},
        {release("1.0.0-beta", 5), "1.0.0-beta"},
        {release("0.9.9", 99), "none"},
        {release("1.0.0.9", 1), "none"},
        {release("  v1.2.0-rc1  ", 0), "v1.2.0-rc1"},
        {release("1..1", 9), "none"},
        {release("1.x", 9), "none"},
        {release("v", 9), "none"},
        {release("-1", 9), "none"},
        {release("", 9), "none"},
        {release("   ", 9), "none"},
        {release("123456789012345678901", 9), "none"},
    });
}

TEST(UpdateVersion, TupleRules) {
    using T = std::optional<VersionTuple>;
    // Surrounding spaces, one leading v and anything from the first "-" or "+" are removed before
    // the parts are read, and missing parts become 0.
    EXPECT_EQ(version_tuple(" v1.2.3-rc.1 "), T({1, 2, 3}));
    EXPECT_EQ(version_tuple("1.2+build.5"), T({1, 2, 0}));
    EXPECT_EQ(version_tuple("7"), T({7, 0, 0}));
    EXPECT_EQ(version_tuple("1.2.3.x.y"), T({1, 2, 3}));  // past the third part nothing is read
    // This is the largest unsigned 64-bit value. One more, on the next line, makes the whole
    // version unreadable instead of wrapping round to 0.
    EXPECT_EQ(version_tuple("18446744073709551615"), T({18446744073709551615ULL, 0, 0}));
    EXPECT_EQ(version_tuple("18446744073709551616"), std::nullopt);
    EXPECT_EQ(version_tuple("vv1"), std::nullopt);
    // The final dot opens a third part that is empty, and an empty part is not read as 0.
    EXPECT_EQ(version_tuple("1.0."), std::nullopt);
    EXPECT_EQ(version_tuple("+1"), std::nullopt);
    EXPECT_EQ(version_tuple("１.0"), std::nullopt);  // full-width digit
}

TEST(UpdateManifest, EnvelopeOrBareManifest) {
    const std::string bare = release("2.0.0", 3);
    EXPECT_EQ(outcome(bare), "2.0.0");
    EXPECT_EQ(outcome(R"({"code":0,"message":"ok","data":)" + bare + "}"), "2.0.0");
    // A nonzero code is an error whose message is passed on unchanged, even when empty or padded
    // with spaces; the fallback text appears only if the message is missing or null. In the later
    // cases, the complaint about a missing installer proves that version 9.0 was read and found
    // newer.
    expect_cases({
        {R"({"code":0,"data":null})", "none"},
        {"{}", "none"},
        {R"({"code":401,"message":"未登录"})", "error: 未登录"},
        {R"({"code":5,"message":""})", "error: "},
        {R"({"code":5})", "error: 暂时无法检查更新"},
        {R"({"code":5,"message":null})", "error: 暂时无法检查更新"},
        {R"({"code":-3,"message":" 维护中 "})", "error:  维护中 "},
        // A code that is no signed 64-bit integer counts as 0: the reply is a bare manifest.
        {R"({"code":"5","version":"9.0"})", "error: 这个系统还没有可安装的更新包"},
        {R"({"code":5.0,"version":"9.0"})", "error: 这个系统还没有可安装的更新包"},
        {R"({"code":9223372036854775808,"version":"9.0"})", "error: 这个系统还没有可安装的更新包"},
        // `data` that is not an object leaves the reply itself as the manifest.
        {R"({"code":0,"data":[1],"version":"9.0"})", "error: 这个系统还没有可安装的更新包"},
    });
}

TEST(UpdateManifest, StrictDecoding) {
    const std::string unreadable = "error: 更新信息无法读取";
    // Types are checked before versions are compared, so 0.1.0 with null notes is unreadable and
    // not "none". A null does not stand for a missing field, and 2.0 is not accepted as an integer
    // build.
    expect_cases({
        {R"({"version":"2.0.0","notes":null})", unreadable},
        {R"({"version":"0.1.0","notes":null})", unreadable},
        {R"({"version":"2.0.0","build":2.0})", unreadable},
        {R"({"version":"2.0.0","build":"2"})", unreadable},
        {R"({"version":"2.0.0","build":-1})", unreadable},
        {R"({"version":"2.0.0","force":1})", unreadable},
        {R"({"version":2})", unreadable},
        {R"({"version":"0.1","assets":[{"platform":"darwin","url":7}]})", unreadable},
        {R"({"version":"0.1","assets":{"platform":"darwin"}})", unreadable},
        {R"({"version":"0.1","assets":["darwin","x"]})", unreadable},
        {R"("2.0.0")", unreadable},
        {"17", unreadable},
        {"null", unreadable},
        // By position: missing trailing fields take defaults, surplus ones fail.
        {R"(["2.0.0",0,"notes",false,[["darwin",")" + kUrl + R"(",")" + kDigest + R"("]]])",
         "2.0.0"},
        {R"(["2.0.0"])", "error: 这个系统还没有可安装的更新包"},
        {R"(["2.0.0",0,"",false,[],"extra"])", unreadable},
        {R"(["2.0.0",0,"",false,[["darwin","u","d","x"]]])", unreadable},
        // Unknown keys are ignored.
        {R"({"version":"0.1","channel":{"any":[1,2]}})", "none"},
    });
}

TEST(UpdateManifest, RepeatedKeyCountsWithItsLastValue) {
    // If the first value counted, version 0.1.0 would be older than the running one and the
    // outcome would be "none".
    std::string reply =
        R"({"version":"0.1.0","build":0,"version":"3.0.0","assets":[)" + asset("darwin") + "]}";
    EXPECT_EQ(outcome(reply), "3.0.0");
}

TEST(UpdateManifest, InstallerChoice) {
    // The checks run in a fixed order: newer version, matching platform, duplicates, address,
    // digest. The duplicate with an ftp address therefore reports the duplicate, and "nope" with
    // an empty digest reports the address. Platform words match regardless of case and surrounding
    // spaces.
    expect_cases({
        {release("2.0.0", 0, "[" + asset("windows") + "]"), "error: 这个系统还没有可安装的更新包"},
        {release("2.0.0", 0, "[]"), "error: 这个系统还没有可安装的更新包"},
        {release("2.0.0", 0, "[" + asset("windows") + "," + asset(" DARWIN ") + "]"), "2.0.0"},
        {release("2.0.0", 0, "[" + asset("darwin") + "," + asset("Darwin", "ftp://x") + "]"),
         "error: 更新信息里有重复的安装包"},
        {release("2.0.0", 0, "[" + asset("darwin", "ftp://x") + "]"), "error: 安装包地址无效"},
        {release("2.0.0", 0, "[" + asset("darwin", kUrl, "") + "]"),
         "error: 安装包没有校验值，已停止"},
        {release("2.0.0", 0, "[" + asset("darwin", "nope", "") + "]"), "error: 安装包地址无效"},
        // An older release is not examined further.
        {release("0.5.0", 0, "[" + asset("darwin", "ftp://x") + "," + asset("darwin") + "]"),
         "none"},
    });
    // The platform word of this build selects among the assets.
    EXPECT_EQ(outcome(release("2.0.0", 0, "[" + asset("linux") + "]"), "linux"), "2.0.0");
    EXPECT_EQ(outcome(release("2.0.0", 0, "[" + asset("darwin") + "]"), "linux"),
              "error: 这个系统还没有可安装的更新包");
}

TEST(UpdateManifest, ChosenValuesAreTrimmedAndNotesCut) {
    std::string upper(64, 'F');
    // The notes are trimmed before they are cut. Cutting the raw text to 500 first would spend two
    // places on the leading newlines and leave 498 letters instead of the 500 expected below.
    json reply = {{"version", " 2.1.0 "},
                  {"build", 7},
                  {"notes", "\n\n" + std::string(501, 'n') + "\n"},
                  {"force", true},
                  {"assets", json::array({json{{"platform", "darwin"},
                                               {"url", "  " + kUrl + " "},
                                               {"sha256", " " + upper + "\t"}}})}};
    auto r = interpret("1.0.0", 1, "darwin", reply);
    // Both levels must hold before the double dereference: the check succeeded, and it chose a
    // release.
    ASSERT_TRUE(r && *r);
    const Chosen& c = **r;
    EXPECT_EQ(c.version, "2.1.0");
    EXPECT_EQ(c.build, 7u);
    EXPECT_EQ(c.notes, std::string(500, 'n'));
    EXPECT_TRUE(c.force);
    EXPECT_EQ(c.url, kUrl);
    // Trimming removes the space and the tab but leaves the letters in upper case.
    EXPECT_EQ(c.sha256, upper);

    std::string han;
    // Each of these characters takes three bytes in UTF-8, so the text has 500 characters in 1500
    // bytes. It comes back whole, which shows that the limit counts characters and does not split
    // one.
    for (int i = 0; i < 500; ++i)
        han += "说";
    reply["notes"] = han;
    auto whole = interpret("1.0.0", 1, "darwin", reply);
    ASSERT_TRUE(whole && *whole);
    EXPECT_EQ((*whole)->notes, han);
}

TEST(UpdateManifest, InstallerAddressChecks) {
    // The prefix has 18 characters, so the tail has 2030 and the first address is exactly 2048
    // long. The second case adds one character and is refused.
    const std::string long_tail(2048 - std::string("https://h.example/").size(), 'a');
    struct UrlCase {
        std::string url;
        bool ok;
    };
    const std::vector<UrlCase> cases = {
        {"https://h.example/" + long_tail, true},
        {"https://h.example/" + long_tail + "a", false},
        {"  https://h.example/a.dmg  ", true},
        {"HTTPS://H.example/a.dmg", true},
        {"http://127.0.0.1:8080/a.dmg", true},
        {"https://[::1]/a.dmg", true},
        {"https:h.example/a.dmg", true},  // browsers supply the missing slashes
        {"ftp://h.example/a.dmg", false},
        {"https://", false},
        {"https://user@/a.dmg", false},
        {"/r/a.dmg", false},
        {"a.dmg", false},
        {"https://h.example/a b.dmg", false},
        {"https://h.example/a\u3000b.dmg", false},
        {"", false},
        {"javascript:alert(1)", false},
        {"file:///tmp/a.dmg", false},
        {"https://h.example:99999/a.dmg", false},
        {"https://h%2Fx/a.dmg", false},
        {"https://256.1.1.1/a.dmg", false},
        {"https://例子.example/a.dmg", true},  // read as its punycode host
    };
    for (const auto& c : cases)
        EXPECT_EQ(acceptable_installer_url(c.url), c.ok) << c.url;
}

TEST(UpdateManifest, DigestForms) {
    // After trimming, a digest must be exactly 64 hex digits of either case. The cases below miss
    // that by one digit too few, one too many, and one letter beyond f.
    EXPECT_TRUE(acceptable_digest(std::string(64, 'F')));
    EXPECT_TRUE(acceptable_digest("  " + std::string(64, '0') + "\n"));
    EXPECT_FALSE(acceptable_digest(std::string(63, 'a')));
    EXPECT_FALSE(acceptable_digest(std::string(65, 'a')));
    EXPECT_FALSE(acceptable_digest(std::string(63, 'a') + "g"));
    EXPECT_FALSE(acceptable_digest(""));
}

TEST(UpdateWebUrl, ReadsAddressesAsBrowsersDo) {
    struct UrlCase {
        std::string in;
        std::optional<std::string> out;
    };
    // Numeric hosts are read as IPv4: in 0x7f.1 the last part fills the remaining three bytes, and
    // 2130706433 is 127 × 16777216 + 1, so both become 127.0.0.1. Of two equally long zero runs in
    // an IPv6 address, the first is shortened. Default ports are dropped, and dot segments are
    // resolved even when written as %2e.
    const std::vector<UrlCase> cases = {
        {"HTTP://Ex%41mple.COM:80/a/../b/./c", "http://example.com/b/c"},
        {"https://example.com:443", "https://example.com/"},
        {"https:\\\\host\\a\\b", "https://host/a/b"},
        {"http://0x7f.1/x", "http://127.0.0.1/x"},
        {"http://2130706433/", "http://127.0.0.1/"},
        {"http://[0:0::1]:8080/", "http://[::1]:8080/"},
        {"http://[2001:db8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
        {"http://h:/x", "http://h/x"},
        {"http://a:b@h/p?q=1 2#f g", "http://a:b@h/p?q=1%202#f%20g"},
        {"http://h/%2e%2E/a/%2e/b/..", "http://h/a/"},
        {"http://h/汉.dmg", "http://h/%E6%B1%89.dmg"},
        // Hosts beyond ASCII are mapped to punycode, full-width dots and capitals included;
        // nontransitional, so ß stays ß.
        {"https://下载.example.cn/a.dmg", "https://xn--ghq880n.example.cn/a.dmg"},
        {"https://下载。EXAMPLE．cn/", "https://xn--ghq880n.example.cn/"},
        {"https://%E4%B8%8B%E8%BD%BD.example.cn/", "https://xn--ghq880n.example.cn/"},
        {"http://BÜcher.example/", "http://xn--bcher-kva.example/"},
        {"http://faß.example/", "http://xn--fa-hia.example/"},
        {"http://\xff.example/", std::nullopt},
        {"http://下载<.cn/", std::nullopt},
        {"http://256.0.0.1/", std::nullopt},
        {"http://1.2.3.4.5/", std::nullopt},
        {"http://h:8o/", std::nullopt},
        {"http://[::1/", std::nullopt},
        {"mailto:a@b", std::nullopt},
        {"//h/x", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = parse_web_url(c.in);
        // Presence is asserted first because the comparison below dereferences the expected value
        // as well as the parsed one.
        ASSERT_EQ(parsed.has_value(), c.out.has_value()) << c.in;
        if (parsed) {
            EXPECT_EQ(parsed->serialize(), *c.out) << c.in;
        }
    }
    auto a = parse_web_url("http://h");
    EXPECT_TRUE(same_origin(*a, *parse_web_url("HTTP://H:80/x")));
    EXPECT_FALSE(same_origin(*a, *parse_web_url("https://h")));
    EXPECT_FALSE(same_origin(*a, *parse_web_url("http://h:81")));
    EXPECT_FALSE(same_origin(*a, *parse_web_url("http://h.example")));
}

TEST(UpdateCheckReply, JsonShapeAndQuery) {
    // With no release chosen, the reply still carries the running version, and the other fields
    // appear with empty values instead of being left out.
    auto none = to_json(to_update_check(std::nullopt));
    EXPECT_EQ(none.dump(),
              R"({"current":"1.0.0（1）","version":"","build":0,"notes":"","force":false,)"
              R"("available":false})");
    // The largest 64-bit build must come out digit for digit, which it would not after passing
    // through a floating-point number. The address and digest are absent from the JSON.
    Chosen c{"v2.0.0", 18446744073709551615ULL, "说明", true, kUrl, kDigest};
    EXPECT_EQ(to_json(to_update_check(c)).dump(),
              R"({"current":"1.0.0（1）","version":"v2.0.0","build":18446744073709551615,)"
              R"("notes":"说明","force":true,"available":true})");

    // Trailing slashes of the base address are removed before the path is added, and an empty
    // tenant leaves its parameter out altogether.
    EXPECT_EQ(release_query("https://pan.example//", "linux", "1.0.0", 1, ""),
              "https://pan.example/harbex/api/v1/desktop/release?platform=linux&version=1.0.0"
              "&build=1");
    EXPECT_EQ(release_query("https://pan.example", "darwin", "1.0.0", 1, "987"),
              "https://pan.example/harbex/api/v1/desktop/release?platform=darwin&version=1.0.0"
              "&build=1&tenant_id=987");
    // Letters, digits, "-", "." and "_" pass unchanged; "~" is escaped too, and a space becomes
    // %20, not "+". Text beyond ASCII is escaped byte by byte, so 汉 gives three groups.
    EXPECT_EQ(query_escape("a~b 汉-._Z9"), "a%7Eb%20%E6%B1%89-._Z9");
    // The install tests offer an asset for "linux" and depend on this value; on a build with
    // another word they would find no installer.
    EXPECT_EQ(kPlatformWord, "linux");
}
