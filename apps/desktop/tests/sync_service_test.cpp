// The sync drive's service calls against a loopback server: the reply envelope, the one refresh
// on 401, and ids that must stay one path segment.

#include "sync_fixture.hpp"

using namespace sync_test;
using harbex_test::Fault;
using nlohmann::json;

namespace {

// Sends sync_drive calls to a scripted loopback server and checks both the result handed back and
// the requests that arrived. A reply is read within a size bound, then as an envelope, and only
// then yields its data or an error text; a 401 leads first to a token refresh and one more send.
// The tests share the fixture's server and its state, which starts with the tokens A1 and R1, and
// registering a path again replaces its earlier handler. Tests whose refresh succeeds remove the
// stored session at the end.
constexpr const char* kPath = "/harbex/api/v1/probe";

using Service = DriveTest;

TEST_F(Service, ReadsTheEnvelopeWhateverTheStatus) {
    struct Case {
        int status;
        std::string body;
        std::optional<json> data;  // nullopt: the failure below
        std::string failure;
    };
    // An envelope is an object or an array read by position, so [0,"",{"a":1}] has code 0 and data
    // {"a":1}. Missing data reads as null. A null message, a repeated code, a fourth array element
    // or anything but whitespace after the value makes it invalid. The code must be an integer of
    // 32 signed bits: -2147483648 passes and 2147483648 does not. A blank message gives way to a
    // general text, while any other is kept with its spaces.
    const std::vector<Case> cases = {
        {200, R"({"code":0})", json(nullptr), ""},
        {200, R"({"code":0,"data":null})", json(nullptr), ""},
        {200, R"({"code":0,"message":null})", std::nullopt, "云盘服务响应无效（HTTP 200）"},
        {200, R"([0,"",{"a":1}])", json{{"a", 1}}, ""},
        {200, R"([0])", json(nullptr), ""},
        {200, R"([0,"x",[1],2])", std::nullopt, "云盘服务响应无效（HTTP 200）"},
        {200, R"([])", std::nullopt, "云盘服务响应无效（HTTP 200）"},
        {200, R"({"code":7,"message":"  "})", std::nullopt, "读取云盘目录失败"},
        {200, R"({"code":7,"message":" 没有权限 "})", std::nullopt, " 没有权限 "},
        {200, R"({"code":7,"data":{"a":1}})", std::nullopt, "读取云盘目录失败"},
        {500, R"({"code":0,"data":5})", json(5), ""},
        {502, "<html>bad gateway</html>", std::nullopt, "云盘服务响应无效（HTTP 502）"},
        {204, "", std::nullopt, "云盘服务响应无效（HTTP 204）"},
        {200, R"({"code":0} {"code":0})", std::nullopt, "云盘服务响应无效（HTTP 200）"},
        {200, R"({"code":0} x)", std::nullopt, "云盘服务响应无效（HTTP 200）"},
        {200, "{\"code\":0,\"data\":1} \n\t\r", json(1), ""},
        {200, R"({"code":0.0})", std::nullopt, "云盘服务响应无效（HTTP 200）"},
        {200, R"({"code":"0"})", std::nullopt, "云盘服务响应无效（HTTP 200）"},
        {200, R"({"code":2147483648})", std::nullopt, "云盘服务响应无效（HTTP 200）"},
        {200, R"({"code":-2147483648,"message":"低"})", std::nullopt, "低"},
        {200, R"({"code":0,"code":0})", std::nullopt, "云盘服务响应无效（HTTP 200）"},
        {200, R"({"code":0,"extra":{"code":1},"data":[1]})", json::array({1}), ""},
        {200, R"({"message":"no code"})", std::nullopt, "云盘服务响应无效（HTTP 200）"},
    };
    for (const auto& c : cases) {
        server.on("GET", kPath, Reply::json(c.status, c.body));
        auto got = sync_drive::get_data(*state, kPath);
        // Success depends on the envelope alone: the case with HTTP 500 and code 0 still delivers
        // its 5.
        if (c.data) {
            ASSERT_TRUE(got.ok()) << c.body << " -> " << got.error();
            EXPECT_EQ(*got, *c.data) << c.body;
        } else {
            ASSERT_FALSE(got.ok()) << c.body;
            EXPECT_EQ(got.error(), c.failure) << c.body;
        }
    }
}

TEST_F(Service, SendsTheShellHeadersAndNeverFollowsARedirect) {
    server.on("GET", kPath, Reply::json(302, "", {{"Location", server.url() + "/elsewhere"}}));
    auto got = sync_drive::get_data(*state, kPath);
    EXPECT_EQ(got.error(), "云盘服务响应无效（HTTP 302）");
    // Following the redirect would have added a second request, for /elsewhere.
    ASSERT_EQ(server.request_count(), 1u);
    auto r = server.requests()[0];
    EXPECT_EQ(r.header("accept"), "application/json");
    EXPECT_EQ(r.header("user-agent"), "HarbexSyncTest/1.0");
    EXPECT_EQ(r.header("authorization"), "Bearer A1");
    // A GET has no body, so it must not announce a content type; the POST below does.
    EXPECT_EQ(r.header("content-type"), std::nullopt);

    server.on("POST", kPath, ok("true"));
    ASSERT_TRUE(sync_drive::post_data(*state, kPath, R"({"k":"v"})").ok());
    auto p = server.requests("POST", kPath).at(0);
    EXPECT_EQ(p.header("content-type"), "application/json");
    EXPECT_EQ(p.body, R"({"k":"v"})");
}

TEST_F(Service, NoReplyAndACutBodyHaveTheirOwnTexts) {
    // Nothing listens at this origin, so the connection itself fails; the next case connects but
    // is reset before any header. Both give the same text.
    auto offline = make_state(closed_origin(), session::Tokens{"A1", "R1"});
    EXPECT_EQ(sync_drive::get_data(*offline, kPath).error(), "无法连接云盘服务");

    server.on("GET", kPath, Reply::failing(Fault::reset_before_headers));
    EXPECT_EQ(sync_drive::get_data(*state, kPath).error(), "无法连接云盘服务");

    Reply cut = Reply::json(200, R"({"code":0,"data":"a long enough body"})");
    cut.fault = Fault::close_mid_body;
    // Status and headers arrive, then the connection closes after five bytes of the body. The text
    // differs from an invalid envelope's in naming no HTTP status.
    cut.fault_offset = 5;
    server.on("GET", kPath, cut);
    EXPECT_EQ(sync_drive::get_data(*state, kPath).error(), "云盘服务响应无效");
}

TEST_F(Service, AReplyIsHeldInMemoryUpToTheSharedBound) {
    // An envelope padded to exactly `size` bytes.
    auto envelope = [](std::size_t size) {
        // The padding is what remains after head and tail, so the body hits the bound exactly and
        // one byte more has to fail.
        std::string head = R"({"code":0,"data":")", tail = R"("})";
        return head + std::string(size - head.size() - tail.size(), 'x') + tail;
    };
    server.on("GET", kPath, Reply::json(200, envelope(http::kWholeReplyLimit)));
    auto whole = sync_drive::get_data(*state, kPath);
    ASSERT_TRUE(whole.ok()) << whole.error();

    server.on("GET", kPath, Reply::json(200, envelope(http::kWholeReplyLimit + 1)));
    EXPECT_EQ(sync_drive::get_data(*state, kPath).error(), "响应过大");
    // One without a length is stopped at the bound too.
    Reply chunked = Reply::streamed(200, http::kWholeReplyLimit + 1);
    // Without a declared length the size cannot be refused up front; the bytes have to be counted
    // as they arrive.
    chunked.chunked = true;
    server.on("GET", kPath, chunked);
    EXPECT_EQ(sync_drive::get_data(*state, kPath).error(), "响应过大");
}

TEST_F(Service, InvalidBytesInTheBodyAreReplaced) {
    // 0xFF is not valid UTF-8, and a strict JSON parser would reject the whole body because of it.
    server.on("GET", kPath, Reply::json(200, "{\"code\":0,\"data\":\"a\xff\"}"));
    auto got = sync_drive::get_data(*state, kPath);
    ASSERT_TRUE(got.ok()) << got.error();
    // The bad byte becomes U+FFFD, which is EF BF BD in UTF-8, and the text before it is kept.
    EXPECT_EQ(*got, json("a\xEF\xBF\xBD"));
}

TEST_F(Service, WithoutASessionTheRequestGoesOutBare) {
    auto bare = make_state(server.url(), std::nullopt);
    server.on("GET", kPath, ok("1"));
    ASSERT_TRUE(sync_drive::get_data(*bare, kPath).ok());
    EXPECT_EQ(server.requests()[0].header("authorization"), std::nullopt);

    // A 401 then leads to the refresh, which has no session to refresh.
    server.on("GET", kPath, Reply::json(401, R"({"code":401,"message":"未授权"})"));
    EXPECT_EQ(sync_drive::get_data(*bare, kPath).error(), "未登录");
    // The refresh fails before anything is sent, since there is no refresh token to put in it.
    EXPECT_EQ(server.requests("POST", "/harbex/api/v1/auth/refresh").size(), 0u);
}

TEST_F(Service, JsonIdsAsText) {
    struct Case {
        std::optional<json> value;
        std::string text;
    };
    // Strings pass through untouched, spaces included. Integers are written in decimal as long as
    // they fit a signed 64-bit value, so INT64_MAX works and one more gives an empty text, as do
    // fractions, booleans, null and containers.
    for (const auto& c : std::vector<Case>{{json("abc"), "abc"},
                                           {json(" 1 "), " 1 "},
                                           {json(42), "42"},
                                           {json(-7), "-7"},
                                           {json(INT64_MAX), "9223372036854775807"},
                                           {json(static_cast<std::uint64_t>(INT64_MAX) + 1), ""},
                                           {json(1.5), ""},
                                           {json(true), ""},
                                           {json(nullptr), ""},
                                           {json::array(), ""},
                                           {json::object(), ""},
                                           {std::nullopt, ""}}) {
        // A missing member is passed as a null pointer and gives an empty text too, not a failure.
        EXPECT_EQ(sync_drive::json_id(c.value ? &*c.value : nullptr), c.text);
    }
}

TEST_F(Service, IdsNeverRetargetARequest) {
    struct Case {
        std::string id;
        std::string target;
    };
    // Slashes, question marks and hashes are percent-encoded, and so are dots: a plain ".."
    // segment could be resolved away and lead the request to another path. Spaces in an id are
    // kept as %20, not trimmed.
    const std::vector<Case> cases = {
        {"123", "/harbex/api/v1/nodes/123/children?page=1&page_size=200"},
        {"a/b", "/harbex/api/v1/nodes/a%2Fb/children?page=1&page_size=200"},
        {"..", "/harbex/api/v1/nodes/%2E%2E/children?page=1&page_size=200"},
        {"../../auth/logout",
         "/harbex/api/v1/nodes/%2E%2E%2F%2E%2E%2Fauth%2Flogout/children?page=1&page_size=200"},
        {"1?page=9#", "/harbex/api/v1/nodes/1%3Fpage%3D9%23/children?page=1&page_size=200"},
        {" 7 ", "/harbex/api/v1/nodes/%207%20/children?page=1&page_size=200"},
        {"节点", "/harbex/api/v1/nodes/%E8%8A%82%E7%82%B9/children?page=1&page_size=200"},
    };
    // The targets differ from case to case, so a fallback answers them all. Its empty page ends
    // the listing after one request.
    server.set_fallback([](const harbex_test::ReceivedRequest&) { return ok(page({})); });
    for (const auto& c : cases) {
        // The log is cleared for each id, so the single request found below belongs to this case.
        server.clear_log();
        ASSERT_TRUE(sync_drive::fetch_children(*state, c.id).ok()) << c.id;
        ASSERT_EQ(server.request_count(), 1u);
        EXPECT_EQ(server.requests()[0].target, c.target);
    }
    server.clear_log();
    (void)sync_drive::signed_url(*state, "x/../../y");
    (void)sync_drive::trash_node(*state, "9/rename");
    (void)sync_drive::rename_node(*state, "a?b", "new");
    // The three results were discarded because only the targets matter here; the log keeps them in
    // the order of the calls.
    auto log = server.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].target, "/harbex/api/v1/download/x%2F%2E%2E%2F%2E%2E%2Fy?url=1");
    EXPECT_EQ(log[1].target, "/harbex/api/v1/nodes/9%2Frename");
    EXPECT_EQ(log[2].target, "/harbex/api/v1/nodes/a%3Fb/rename");
}

// ---- 401: these refresh the session, which stores the new pair in the Secret Service ----

json tokens(const std::string& access, const std::string& refresh) {
    return {{"code", 0},
            {"message", ""},
            {"data", {{"access_token", access}, {"refresh_token", refresh}}}};
}

TEST_F(Service, A401RefreshesOnceAndRetriesOnce) {
    // The first GET gets the 401 and the second the data, so success proves that the call was
    // repeated.
    server.on_sequence("GET", kPath,
                       {Reply::json(401, R"({"code":401})"), ok(R"({"fresh":true})")});
    server.on("POST", "/harbex/api/v1/auth/refresh", Reply::json(200, tokens("A2", "R2").dump()));
    auto got = sync_drive::get_data(*state, kPath);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, json({{"fresh", true}}));
    auto gets = server.requests("GET", kPath);
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0].header("authorization"), "Bearer A1");
    EXPECT_EQ(gets[1].header("authorization"), "Bearer A2");
    auto refresh = server.requests("POST", "/harbex/api/v1/auth/refresh");
    ASSERT_EQ(refresh.size(), 1u);
    // The refresh must carry R1, the token held before the call, while the repeated GET already
    // carries A2.
    EXPECT_EQ(json::parse(refresh[0].body), json({{"refresh_token", "R1"}}));
    // The refresh stored A2 and R2 outside this process, so they are removed to keep them from
    // later tests.
    session::remove(kBundle);
}

TEST_F(Service, ASecond401IsReadAsTheReplyAndThereIsNoThirdSend) {
    // This handler answers 401 every time, so the repeated send meets it too and its envelope
    // supplies the error text.
    server.on("POST", kPath, Reply::json(401, R"({"code":40100,"message":"登录已过期"})"));
    server.on("POST", "/harbex/api/v1/auth/refresh", Reply::json(200, tokens("A2", "R2").dump()));
    EXPECT_EQ(sync_drive::post_data(*state, kPath, "{}").error(), "登录已过期");
    auto posts = server.requests("POST", kPath);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].body, "{}");
    // The body has to be sent again in full; a retry with an empty one would change the request.
    EXPECT_EQ(posts[1].body, "{}");
    session::remove(kBundle);
}

TEST_F(Service, ARefusedRefreshEndsTheCallWithItsText) {
    server.on("GET", kPath, Reply::json(401, ""));
    server.on("POST", "/harbex/api/v1/auth/refresh",
              Reply::json(200, R"({"code":10001,"message":"请重新登录"})"));
    EXPECT_EQ(sync_drive::get_data(*state, kPath).error(), "请重新登录");
    // No new token was issued, so the call ends here without a second send.
    EXPECT_EQ(server.requests("GET", kPath).size(), 1u);
    EXPECT_FALSE(state->vault.current());  // the service ended the session
}

TEST_F(Service, TwoCallsMeeting401RefreshOneAfterTheOther) {
    std::atomic<int> issued{1};
    server.on("POST", "/harbex/api/v1/auth/refresh", [&](const harbex_test::ReceivedRequest&) {
        // The counter starts at 1 and is raised before use, so the first refresh hands out A2 and
        // R2 and the second A3 and R3.
        int n = ++issued;
        return Reply::json(200, tokens("A" + std::to_string(n), "R" + std::to_string(n)).dump());
    });
    // Both first sends are held until both have arrived, so each is sure to carry A1 however
    // late the second thread starts.
    server.on("GET", kPath, [](const harbex_test::ReceivedRequest& r) {
        // Only the original token is refused; a request with any newer one succeeds, whichever
        // refresh it came from.
        if (r.header("authorization") != "Bearer A1")
            return ok("1");
        Reply refused = Reply::json(401, "");
        refused.fault = Fault::stall_before_headers;
        return refused;
    });
    std::thread first([&] { EXPECT_TRUE(sync_drive::get_data(*state, kPath).ok()); });
    std::thread second([&] { EXPECT_TRUE(sync_drive::get_data(*state, kPath).ok()); });
    // The stalls may be released only after both requests have arrived, and before the joins,
    // because both threads are waiting for their replies.
    EXPECT_TRUE(server.wait_for_stalled(2));
    server.release_stalls();
    first.join();
    second.join();
    auto gets = server.requests("GET", kPath);
    auto refreshes = server.requests("POST", "/harbex/api/v1/auth/refresh");
    // Each call sends twice, once refused with A1 and once with a refreshed token, which makes
    // four.
    ASSERT_EQ(gets.size(), 4u);
    // No token comparison: whoever waited for the lock refreshes again.
    ASSERT_EQ(refreshes.size(), 2u);
    EXPECT_EQ(json::parse(refreshes[0].body)["refresh_token"], "R1");
    // The second refresh must read the token the first one stored. Had both run at the same time,
    // both would have sent R1.
    EXPECT_EQ(json::parse(refreshes[1].body)["refresh_token"], "R2");
    // The later refresh wins, so the vault ends with the third access token.
    EXPECT_EQ(state->vault.access(), "A3");
    session::remove(kBundle);
}

}  // namespace
