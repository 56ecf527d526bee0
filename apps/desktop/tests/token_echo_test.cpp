// A service that echoes the request's credentials back: the token values the gateway holds never
// reach the page, on either origin, in whatever key, header, text or redirect they come; a file's
// bytes still pass as sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "gateway/echo_scan.hpp"
#include "gateway/token_echo.hpp"
#include "support/gateway_fixture.hpp"
#include "support/http_fixture.hpp"

using namespace harbex_desktop;
using harbex_test::GatewayHarness;
using harbex_test::GatewaySetup;
using harbex_test::gzip;
using harbex_test::HttpFixture;
using harbex_test::ReceivedRequest;
using FixtureReply = harbex_test::Reply;

namespace {

const std::string kAccess = "at_Q2hhbmdlZC9hY2Nlc3MtdG9rZW4_x";
const std::string kRefresh = "rt_UmVmcmVzaC10b2tlbi1vZi10aGU-y";

// Every character of `text` as `prefix` and two hexadecimal digits.
std::string escaped_all(std::string_view text, std::string_view prefix) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += prefix;
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string percent_all(std::string_view text) {
    return escaped_all(text, "%");
}

std::string json_escaped_all(std::string_view text) {
    return escaped_all(text, "\\u00");
}

std::string utf16le(std::string_view ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string tail_of(const std::string& token) {
    return token.substr(3);
}

FixtureReply made(int status, harbex_test::FixtureHeaders headers, std::string body = {}) {
    FixtureReply reply;
    reply.status = status;
    reply.headers = std::move(headers);
    reply.body = std::move(body);
    return reply;
}

FixtureReply with_type(FixtureReply reply, std::string type) {
    reply.headers.push_back({"Content-Type", std::move(type)});
    return reply;
}

}  // namespace

TEST(TokenEcho, ReadingsOfAValue) {
    const std::vector<std::string> tokens = {kAccess, kRefresh};
    struct Case {
        std::string text;
        bool echoes;
    };
    const std::string tail = kAccess.substr(3);
    const std::vector<Case> cases = {
        {"Bearer " + kAccess, true},
        {"{\"x\":\"" + kRefresh + "\"}", true},
        {percent_all(kAccess), true},
        {"at%255F" + tail, true},                                // encoded twice
        {json_escaped_all(kAccess), true},                       // every character a \u escape
        {"at\\u005f" + tail, true},                              // one escape
        {"at%5Cu005f" + tail, true},                             // an encoded escape
        {"at\\u0025" + std::string("5F") + tail, true},          // an escaped percent sign
        {"at%" + repeated("25", 11) + "5F" + tail, true},        // encoded twelve times
        {"at" + repeated("\\", 2047) + "\\u005f" + tail, true},  // escaped twelve times
        {percent_all(json_escaped_all(kAccess)), true},          // every character, both spellings
        {"\\uD83D\\uDE00at\\u005F" + tail, true},                // after a surrogate pair
        {"%" + kAccess.substr(0, kAccess.size() - 1) + "%", false},
        {"at_" + tail.substr(0, tail.size() - 1), false},
        {"at\\x5f" + tail, false},  // no such escape
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proxy::echoes_token(c.text, tokens), c.echoes) << c.text;
        // Read a byte at a time, as a streamed reply may arrive, it reads the same.
        proxy::EchoScan pieces(tokens);
        for (char ch : c.text)
            pieces.feed(std::string_view(&ch, 1));
        EXPECT_EQ(pieces.found(), c.echoes) << "in pieces: " << c.text;
    }
    // A token whose first letters an escape before it can take (two hex digits after "%") is
    // still found by the rest of it.
    const std::string hexy = "abcdef_QmFzZTY0dG9rZW4";
    EXPECT_TRUE(proxy::echoes_token("x%" + hexy, {hexy}));
    EXPECT_TRUE(proxy::echoes_token("x%25" + hexy + "%", {hexy}));
    // A value too short to be a token is not looked for.
    GatewaySetup setup;
    setup.tokens = session::Tokens{"old", "r1"};
    GatewayHarness gw(setup);
    EXPECT_TRUE(proxy::held_tokens(gw.state(), std::string("old")).empty());
}

// A listing of a few MiB, as the service sends one.
std::string listing(std::string_view thumbnail) {
    std::string out = R"({"code":0,"data":{"items":[)";
    for (int i = 0; out.size() < 4u * 1024 * 1024; ++i) {
        out += R"({"id":"nd_)" + std::to_string(i) + R"(","name":"季度报告-)" + std::to_string(i) +
               R"(.docx","size":1048576,"md5":"9e107d9d372bb6826bd81d3542a419d6"},)";
        if (i == 1000) {
            out += R"({"thumbnail":")";
            out += thumbnail;
            out += R"("},)";
        }
    }
    out += R"({}]}})";
    return out;
}

// One value encoded twelve times costs the check what a reply with no escape at all costs: the
// same order of time, not one round over the whole reply per level. The fastest of a few runs
// of each is compared, so a busy machine moves both alike.
TEST(TokenEcho, ADeeplyEncodedValueCostsNoMoreThanNone) {
    const std::vector<std::string> tokens = {kAccess, kRefresh};
    const std::string plain = listing("https://cdn.example/t/a.png");
    const std::string deep = listing("https://cdn.example/t/a" + repeated("%25", 11) + "2F.png");
    ASSERT_EQ(plain.find_first_of("%\\"), std::string::npos);
    auto fastest = [&](const std::string& text) {
        auto best = std::chrono::steady_clock::duration::max();
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(proxy::echoes_token(text, tokens));
            best = std::min(best, std::chrono::steady_clock::now() - start);
        }
        return std::chrono::duration<double>(best).count();
    };
    const double none = fastest(plain);
    const double twelve = fastest(deep);
    EXPECT_LT(twelve, 8 * none + 0.002) << "no escape: " << none << " s, twelve levels: " << twelve;
    // And the same value holding the token is still found.
    EXPECT_TRUE(
        proxy::echoes_token(listing("at" + repeated("%25", 11) + "5F" + tail_of(kAccess)), tokens));
}

// The service's reply carrying a held token in every way a page could read it: refused with the
// gateway's 502, on the app's origin and on the document origin.
TEST(TokenEcho, RepliesThatCarryAHeldTokenAreRefused) {
    HttpFixture service;
    const std::string tail = kAccess.substr(3);
    struct Case {
        std::string name;
        FixtureReply reply;
        bool documents = false;
    };
    const std::vector<Case> cases = {
        {"json under any key",
         FixtureReply::json(200, R"({"seen":{"auth":"Bearer )" + kAccess + R"("}})")},
        {"json refresh in an array", FixtureReply::json(200, R"({"a":[")" + kRefresh + R"("]})")},
        {"json escaped",
         FixtureReply::json(200, R"({"e":")" + json_escaped_all(kAccess) + R"("})")},
        {"json gzip",
         [&] {
             auto r = FixtureReply::json(200, "", {{"Content-Encoding", "gzip"}});
             r.body = gzip(R"({"k":")" + kAccess + R"("})");
             return r;
         }()},
        {"utf-16 text",
         with_type(made(200, {}, utf16le("token " + kAccess)), "text/plain; charset=utf-16")},
        {"www-authenticate",
         FixtureReply::json(
             401, R"({"code":401})",
             {{"WWW-Authenticate", "Bearer error=\"invalid\", token=\"" + kAccess + "\""}})},
        {"4xx text body", FixtureReply::text(400, "bad header: Authorization: Bearer " + kAccess)},
        {"redirect with the token",
         made(302, {{"Location", "https://evil.example/cb?access_token=" + kAccess}})},
        {"redirect percent-encoded", made(302, {{"Location", "/harbex/api/v1/x?t=at%5F" + tail}})},
        {"cache header",
         with_type(FixtureReply::text(200, "x", {{"ETag", "\"" + kRefresh + "\""}}), "text/plain")},
        {"a file's reply, token in its name",
         FixtureReply::streamed(200, 64 * 1024,
                                {{"Content-Type", "application/octet-stream"},
                                 {"Content-Disposition", "attachment; filename=" + kAccess}})},
        {"office json", FixtureReply::json(200, R"({"echo":")" + kAccess + R"("})"), true},
        {"office redirect",
         made(302, {{"Location", "/harbex/api/v1/office-proxy/a?access_token=" + kAccess}}), true},
        {"office script",
         with_type(FixtureReply::text(200, "var t='" + kAccess + "';"), "text/javascript"), true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string path = cases[i].documents
                                     ? "/harbex/api/v1/office-proxy/echo" + std::to_string(i)
                                     : "/harbex/api/v1/echo" + std::to_string(i);
        service.on("*", path, cases[i].reply);
    }
    GatewaySetup setup;
    setup.api_origin = service.url();
    setup.tokens = session::Tokens{kAccess, kRefresh};
    GatewayHarness gw(setup);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto got =
            cases[i].documents
                ? gw.get_document("/harbex/api/v1/office-proxy/echo" + std::to_string(i))
                : gw.get("/harbex/api/v1/echo" + std::to_string(i));
        EXPECT_EQ(got.status, 502) << cases[i].name;
        EXPECT_EQ(got.body, "无法连接云盘服务") << cases[i].name;
        for (const auto& h : got.headers)
            EXPECT_EQ(h.value.find(tail), std::string::npos) << cases[i].name << ": " << h.name;
    }
}

// What holds no held value passes as before: a file's bytes untouched, token fields scrubbed (on
// the document origin as well), other tokens and near misses as sent.
TEST(TokenEcho, OtherRepliesPassAsBefore) {
    HttpFixture service;
    const std::string file = "raw " + kAccess + " bytes";
    service.on("GET", "/harbex/api/v1/file",
               FixtureReply::text(200, file,
                                  {{"Content-Type", "text/plain"},
                                   {"Content-Disposition", "attachment; filename=a.txt"}}));
    service.on("GET", "/harbex/api/v1/keys",
               FixtureReply::json(200, R"({"access_token":")" + kAccess + R"(","n":1})"));
    service.on("GET", "/harbex/api/v1/office-proxy/keys",
               FixtureReply::json(200, R"({"refresh_token":")" + kRefresh + R"(","n":2})"));
    service.on("GET", "/harbex/api/v1/other",
               FixtureReply::json(200, R"({"t":"at_someone-elses-token-0001"})"));
    service.on("GET", "/harbex/api/v1/auth", [](const ReceivedRequest& q) {
        // The service saw the bearer; the page gets an answer that names none.
        return FixtureReply::json(200, q.header("authorization") == "Bearer " + kAccess
                                           ? R"({"ok":true})"
                                           : R"({"ok":false})");
    });
    GatewaySetup setup;
    setup.api_origin = service.url();
    setup.tokens = session::Tokens{kAccess, kRefresh};
    GatewayHarness gw(setup);
    auto got = gw.get("/harbex/api/v1/file");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, file);
    got = gw.get("/harbex/api/v1/keys");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, R"({"n":1})");
    got = gw.get_document("/harbex/api/v1/office-proxy/keys");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, R"({"n":2})");
    got = gw.get("/harbex/api/v1/other");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, R"({"t":"at_someone-elses-token-0001"})");
    EXPECT_EQ(gw.get("/harbex/api/v1/auth").body, R"({"ok":true})");
}
