// The embedded copy of the web build: every entry decodes with a standard brotli decoder to the
// exact bytes of its file, and each script has its SHA-256 hash while style sheets and source
// maps have none.

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "support/env.hpp"
#include "tools/embed_assets.hpp"
#include "tools/web_assets.hpp"

namespace fs = std::filesystem;
using harbex_test::read_file;
using harbex_test::TempDir;
using harbex_test::write_file;
namespace embed = harbex_desktop::web_embed;
namespace assets = harbex_desktop::web_assets;

namespace {

// The caller passes the plain size as the exact capacity. Data that decodes to more than that
// makes the decoder fail, and data that decodes to less comes back shorter, so comparing the
// result with the plain bytes catches both.
std::string unbrotli(std::string_view packed, std::size_t expected) {
    std::string out(expected, '\0');
    // In and out: the room in the buffer before the call, the number of bytes decoded after it.
    std::size_t size = expected;
    auto result =
        BrotliDecoderDecompress(packed.size(), reinterpret_cast<const uint8_t*>(packed.data()),
                                &size, reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
    out.resize(size);
    return out;
}

// The fixed seed gives the same bytes on every run, and brotli finds next to nothing in them to
// shrink.
std::string random_bytes(std::size_t n) {
    std::mt19937 gen(7);
    std::string bytes(n, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(gen() & 0xff);
    return bytes;
}

}  // namespace

TEST(WebEmbed, ScriptHashIsBase64Sha256InQuotes) {
    // Known SHA-256 digests of "" and "abc".
    EXPECT_EQ(embed::script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(embed::script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // Two quotes, the 7 characters of "sha256-" and 44 of base64: 32 digest bytes make 11 groups
    // of 4, so 2 + 7 + 44 = 53.
    EXPECT_EQ(embed::script_hash("abc").size(), 53u);
}

TEST(WebEmbed, FixtureFolderRoundTripsByteForByte) {
    TempDir dist;
    fs::create_directories(dist / "assets/deep");
    const std::map<std::string, std::string> files = {
        {"/index.html", "<!doctype html><html lang=\"zh-CN\"><title>汀岚云盘</title></html>"},
        {"/jsapi.js", "(function(){window.vexil={};})();"},
        {"/appicon.png", random_bytes(1842)},
        {"/assets/index-a1.js", std::string(5000, 'x') + "import('./main-b2.js')"},
        {"/assets/index-a1.js.map", R"({"version":3,"sources":["../src/main.ts"]})"},
        {"/assets/main-c3.css", "body{margin:0}"},
        {"/assets/deep/empty.js", ""},
        {"/assets/deep/all-bytes.bin",
         [] {
             std::string s;
             // The counter is an int because an 8-bit one would wrap before reaching 256 and the
             // loop would never end.
             for (int i = 0; i < 256; ++i)
                 s += static_cast<char>(i);
             return s;
         }()},
    };
    for (const auto& [key, content] : files)
        write_file(dist.path().string() + key, content);

    auto build = embed::embed_folder(dist.path());
    ASSERT_TRUE(build.ok()) << build.error();
    ASSERT_EQ(build->files.size(), files.size());
    std::vector<std::string> keys;
    for (const auto& f : build->files) {
        keys.push_back(f.key);
        // Must stop the test here, since files.at() below throws for an unknown key.
        ASSERT_TRUE(files.count(f.key)) << f.key;
        const auto& plain = files.at(f.key);
        EXPECT_EQ(f.plain_size, plain.size()) << f.key;
        EXPECT_EQ(unbrotli(f.brotli, plain.size()), plain) << f.key;
    }
    // embed_folder sorts its list first and each worker fills the slot of its own index, so the
    // order does not depend on which thread finishes first.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

    // Scripts in key order; the style sheet, the map and the other files have none.
    EXPECT_EQ(build->script_hashes,
              (std::vector<std::string>{embed::script_hash(""),
                                        embed::script_hash(files.at("/assets/index-a1.js")),
                                        embed::script_hash(files.at("/jsapi.js"))}));

    const auto* icon = &*std::find_if(build->files.begin(), build->files.end(),
                                      [](const auto& f) { return f.key == "/appicon.png"; });
    EXPECT_EQ(icon->content_type, "image/png");
    EXPECT_LE(icon->brotli.size(), icon->plain_size + 8);  // incompressible: a few bytes of framing

    const auto source = embed::render_source(*build, dist.path().string());
    // The key can be searched for as it stands because letters, '/', '-' and '.' are written
    // without octal escapes.
    EXPECT_NE(source.find("\"/assets/deep/all-bytes.bin\""), std::string::npos);
    const auto dep = embed::render_depfile("/out/table.cpp", *build);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(dep.rfind("/out/table.cpp:", 0), 0u);
    // Folders are listed as inputs too, so that a file added to one can trigger a rebuild.
    EXPECT_NE(dep.find((dist / "assets/deep").string()), std::string::npos);
}

// Without index.html, embed_folder returns before it lists anything. That is a success with no
// entries, and stray.js gets neither an entry nor a hash.
TEST(WebEmbed, FolderWithoutIndexGivesEmptyTable) {
    TempDir dist;
    write_file((dist / "stray.js").string(), "x");
    auto build = embed::embed_folder(dist.path());
    ASSERT_TRUE(build.ok());
    EXPECT_TRUE(build->files.empty());
    EXPECT_TRUE(build->script_hashes.empty());
    // C++ has no zero-length arrays, so the source holds one blank entry and cuts the span to
    // nothing.
    EXPECT_NE(embed::render_source(*build, "").find(".first(0)"), std::string::npos);
}

// The table linked into this binary, made from the real web build at build time.
TEST(WebAssets, LinkedTableMatchesTheWebBuild) {
    if (!assets::embedded())
        GTEST_SKIP() << "built without a web build";
    const fs::path dist(assets::source_dir());
    std::set<std::string> on_disk;
    std::size_t scripts = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file())
            continue;
        // Builds the same key form as embed_folder: <dist>/assets/a.js becomes "/assets/a.js".
        const auto key = "/" + entry.path().lexically_relative(dist).generic_string();
        on_disk.insert(key);
        if (key.ends_with(".js"))
            ++scripts;
    }
    ASSERT_EQ(assets::all().size(), on_disk.size()) << "rebuild the shell after the web build";

    // A set, because two scripts with equal content share one hash. The linked list still holds
    // one hash per script, which the size check below counts.
    std::set<std::string> hashes;
    for (const auto& asset : assets::all()) {
        ASSERT_TRUE(on_disk.count(std::string(asset.path))) << asset.path;
        // The leading slash has to go: joining dist with an absolute path would drop dist.
        const auto plain = read_file(dist / std::string(asset.path).substr(1));
        EXPECT_EQ(asset.identity_size, plain.size()) << asset.path;
        EXPECT_EQ(unbrotli(asset.brotli, plain.size()), plain) << asset.path;
        if (asset.path.ends_with(".js"))
            hashes.insert(embed::script_hash(plain));
    }
    const auto linked = assets::script_hashes();
    EXPECT_EQ(linked.size(), scripts);
    EXPECT_EQ(std::set<std::string>(linked.begin(), linked.end()), hashes);

    auto index = assets::find("/index.html");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
    // A path without its leading slash finds the same entry.
    EXPECT_EQ(assets::find("index.html")->brotli, index->brotli);
    EXPECT_FALSE(assets::find("/missing.js").has_value());
    // A mere prefix of an existing key must not match.
    EXPECT_FALSE(assets::find("/index.htm").has_value());
}
