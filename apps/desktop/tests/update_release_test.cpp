// The release check against a loopback service: the query, the bearer token, and which replies
// give which outcome.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/commands.hpp"
#include "support/env.hpp"
#include "support/http_fixture.hpp"
#include "support/update_state.hpp"
#include "update/release_check.hpp"
#include "update/tenant.hpp"

using namespace harbex_desktop;
using namespace harbex_desktop::update;
using harbex_test::Fault;
using harbex_test::HttpFixture;
using harbex_test::Reply;
using harbex_test::ScopedEnv;
using harbex_test::TempDir;

namespace {

// Registered with the fixture without a query, while the target recorded for a request includes
// one. Comparisons therefore append the expected query to this path.
constexpr const char* kPath = "/harbex/api/v1/desktop/release";

// Gives each test its own data folder, so a tenant record left by another run cannot add tenant_id
// to a query. The member order matters: env takes its path from dir, so dir must be built first,
// and it is destroyed after env has gone.
struct ReleaseCheck : ::testing::Test {
    TempDir dir;
    ScopedEnv env{"HARBEX_DATA_DIR", (dir / "data").string()};
    HttpFixture server;

    // Folds the three possible results of a check into one string, so a table can compare them:
    // "error: " plus the message, the offered version such as "2.0.0", or "none". Each call builds
    // a fresh state.
    std::string outcome(std::optional<std::string> token = std::nullopt) {
        auto r = check(*harbex_test::update_state(server.url(), token));
        if (!r)
            return "error: " + r.error();
        // "none" means the reply was accepted but offers no update, which is different from an
        // error.
        return r->available ? r->version : "none";
    }
};

// A successful envelope with one Linux asset. The 64 characters give sha256 the length of a
// SHA-256 digest written in hex.
std::string release_body(const std::string& version) {
    return R"({"code":0,"data":{"version":")" + version +
           R"(","assets":[{"platform":"linux","url":"https://dl.example.com/a.AppImage","sha256":")" +
           std::string(64, 'b') + R"("}]}})";
}

}  // namespace

TEST_F(ReleaseCheck, QueryCarriesPlatformVersionBuildAndTenant) {
    server.on("GET", kPath, Reply::json(200, "{}"));
    // The extra slashes must be dropped from the origin, otherwise the first target would not
    // start with kPath.
    auto state = harbex_test::update_state(server.url() + "///");
    ASSERT_TRUE(check(*state));
    // The tenant is stored between two checks on the same state, so the second query shows that
    // the record is read at each check and not when the state is built.
    ASSERT_TRUE(remember_tenant("987"));
    ASSERT_TRUE(check(*state));
    auto got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].target, std::string(kPath) + "?platform=linux&version=1.0.0&build=1");
    EXPECT_EQ(got[1].target,
              std::string(kPath) + "?platform=linux&version=1.0.0&build=1&tenant_id=987");
    EXPECT_EQ(got[0].header("Authorization"), std::nullopt);
}

// The running version has one source, the build configuration: raising it there is all it
// takes for the release query, the check's answer, the version command and device registration
// to move with it, so the updater never keeps offering the release already installed.
TEST_F(ReleaseCheck, RunningVersionIsTheConfiguredOne) {
    // Read from the source tree at run time and not from a compiled constant, so a constant that
    // fell behind the configuration fails here.
    const std::string configured =
        nlohmann::json::parse(
            harbex_test::read_file(HARBEX_SOURCE_ROOT "/apps/desktop/config/app.json"))
            .at("version")
            .get<std::string>();
    const std::string build = std::to_string(kCurrentBuild);
    // The display form uses full-width parentheses: version 1.0.0 with build 1 reads "1.0.0（1）".
    const std::string current = configured + "（" + build + "）";
    auto context = app_context::generate();
    ASSERT_TRUE(context) << context.error();
    EXPECT_EQ(context->version, configured);
    ASSERT_TRUE(version_tuple(configured)) << "the updater could not compare " << configured;

    server.on("GET", kPath, Reply::json(200, "{}"));
    auto state = harbex_test::update_state(server.url());
    auto answered = check(*state);
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(answered->current, current);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, std::string(kPath) + "?platform=linux&version=" +
                                               query_escape(configured) + "&build=" + build);
    EXPECT_EQ(state->app_version, configured);  // what device registration sends

    auto bodies = commands::all_bodies();
    auto version_command = bodies.find("shell_app_version");
    ASSERT_NE(version_command, bodies.end());
    // The handler is called directly with no arguments and a context holding the state, so its
    // answer must come from there or from the build itself.
    auto reported = version_command->second.plain(commands::Args{}, commands::Context{state});
    ASSERT_TRUE(reported) << reported.error();
    EXPECT_EQ(*reported, commands::json(current));
}

TEST_F(ReleaseCheck, BearerTokenOnlyWhenSignedIn) {
    server.on("GET", kPath, Reply::json(200, "{}"));
    // A padded token is trimmed before it goes into the header, and one made of blanks counts as
    // signed out, so no empty "Bearer" is sent.
    outcome("  tok-1 \t");
    outcome("   ");
    auto got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(got[1].header("Authorization"), std::nullopt);
}

TEST_F(ReleaseCheck, RepliesAndTheirOutcomes) {
    std::string at_limit = R"({"version":"0.1","pad":")";
    // The 2 leaves room for the closing quote and brace, which brings the body to the limit
    // exactly. Its version 0.1 is older than the running one, so an accepted reply gives "none".
    at_limit += std::string(kReleaseReplyLimit - at_limit.size() - 2, 'x') + "\"}";
    ASSERT_EQ(at_limit.size(), kReleaseReplyLimit);
    // A trailing space keeps the JSON valid, so the size alone can cause the refusal.
    std::string over_limit = at_limit + " ";

    // Both cut replies deliver their status before the body breaks off. That status picks the
    // message: the 200 counts as unreadable, the 503 as unavailable.
    Reply cut = Reply::json(200, release_body("2.0.0"));
    cut.fault = Fault::close_mid_body;
    cut.fault_offset = 10;
    Reply cut_error = Reply::text(503, "<html>busy</html>");
    cut_error.fault = Fault::close_mid_body;
    cut_error.fault_offset = 3;

    struct Case {
        const char* name;
        Reply reply;
        std::string expected;
    };
    // A JSON object is read whatever the status: the 401 envelope yields its own message and the
    // object on 500 yields "none". Without one, a 200 is reported as unreadable and other statuses
    // as temporarily unavailable. The 302 ends there too, since it is not followed.
    const std::vector<Case> cases = {
        {"newer", Reply::json(200, release_body("2.0.0")), "2.0.0"},
        {"envelope on 401", Reply::json(401, R"({"code":401,"message":"未登录"})"),
         "error: 未登录"},
        {"html 502", Reply::text(502, "<html>bad gateway</html>"), "error: 暂时无法检查更新"},
        {"empty 200", Reply::text(200, ""), "error: 更新信息无法读取"},
        {"trailing text", Reply::json(200, "{} x"), "error: 更新信息无法读取"},
        {"byte-order mark", Reply::json(200, "\xEF\xBB\xBF{}"), "error: 更新信息无法读取"},
        {"redirect", Reply::text(302, "", {{"Location", "https://elsewhere.example/"}}),
         "error: 暂时无法检查更新"},
        {"object on 500", Reply::json(500, R"({"error":"x"})"), "none"},
        {"at size limit", Reply::json(200, at_limit), "none"},
        {"over size limit", Reply::json(200, over_limit), "error: 更新信息无法读取"},
        {"cut body 200", cut, "error: 更新信息无法读取"},
        {"cut body 503", cut_error, "error: 暂时无法检查更新"},
        {"reset", Reply::failing(Fault::reset_before_headers), "error: 暂时无法检查更新"},
        {"closed", Reply::failing(Fault::close_before_headers), "error: 暂时无法检查更新"},
    };
    for (const auto& c : cases) {
        // Registering the path again replaces the previous case's reply.
        server.on("GET", kPath, c.reply);
        EXPECT_EQ(outcome(), c.expected) << c.name;
    }
}

TEST_F(ReleaseCheck, UnreachableServiceAndAnswerShape) {
    auto unreachable = check(*harbex_test::update_state("http://127.0.0.1:1"));
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error(), "暂时无法检查更新");
    // An origin that cannot be parsed gives the same message as a refused connection, so callers
    // have one error to show.
    auto bad_origin = check(*harbex_test::update_state("not an origin"));
    ASSERT_FALSE(bad_origin);
    EXPECT_EQ(bad_origin.error(), "暂时无法检查更新");

    server.on("GET", kPath, Reply::json(200, release_body("2.0.0")));
    auto r = check(*harbex_test::update_state(server.url()));
    ASSERT_TRUE(r);
    // The exact string fixes the key order as well as the values. The reply has no build, notes or
    // force, so their defaults 0, "" and false appear, and the assets are left out.
    EXPECT_EQ(to_json(*r).dump(),
              R"({"current":"1.0.0（1）","version":"2.0.0","build":0,"notes":"","force":false,)"
              R"("available":true})");
}
