// The loopback test server itself: routing, the request log, stalls and close-delimited
// bodies over plain TCP and TLS. The other suites rely on these.

#include <gtest/gtest.h>

#include <thread>

#include "core/http_client.hpp"
#include "support/http_fixture.hpp"

using namespace harbex_desktop;
using harbex_test::Fault;
using harbex_test::HttpFixture;
using harbex_test::ReceivedRequest;
using harbex_test::Reply;

namespace {

// Checking is off by default because the fixture's TLS certificate is not one the client trusts;
// over plain TCP the setting has no effect. A new client starts with no open connection.
std::shared_ptr<http::Client> client(http::Settings settings = {.verify_tls = false}) {
    return *http::Client::create(settings);
}

// Sends through a new client, so connections are not reused from one call to the next. The
// connection count in the close-delimited test relies on this.
Result<http::Response> call(const HttpFixture& server, const std::string& method,
                            const std::string& target, http::Headers headers = {}) {
    http::Request r;
    r.method = method;
    r.url = server.url() + target;
    r.headers = std::move(headers);
    return client()->send(r);
}

}  // namespace

TEST(HttpFixture, RoutesSequencesAndFallback) {
    HttpFixture server;
    // The last reply of a sequence repeats once the list is used up: the third GET gets 503 "two"
    // again.
    server.on_sequence("GET", "/seq", {Reply::text(200, "one"), Reply::text(503, "two")});
    server.on("*", "/any", Reply::text(200, "any method"));
    // The exact method wins over "*", even though the wildcard was registered first.
    server.on("DELETE", "/any", Reply::text(200, "delete"));
    // A route with a query matches that query alone. "/q?x=1" lands here, while "/q?x=2" falls
    // through to the plain "/q".
    server.on("GET", "/q?x=1", Reply::text(200, "with query"));
    server.on("GET", "/q", Reply::text(200, "plain"));
    // Answers what no route matches. The path it sees has no query, so "/nope?a" comes back as
    // "fallback /nope".
    server.set_fallback(
        [](const ReceivedRequest& r) { return Reply::text(418, "fallback " + r.path); });

    std::vector<std::pair<std::string, std::string>> got;
    for (auto [method, target] :
         std::vector<std::pair<std::string, std::string>>{{"GET", "/seq"},
                                                          {"GET", "/seq"},
                                                          {"GET", "/seq"},
                                                          {"PUT", "/any"},
                                                          {"DELETE", "/any"},
                                                          {"GET", "/q?x=1"},
                                                          {"GET", "/q?x=2"},
                                                          {"GET", "/nope?a"}}) {
        auto r = call(server, method, target);
        ASSERT_TRUE(r.ok()) << r.error();
        got.push_back({std::to_string(r->status), r->body});
    }
    std::vector<std::pair<std::string, std::string>> want = {
        {"200", "one"},    {"503", "two"},        {"503", "two"},   {"200", "any method"},
        {"200", "delete"}, {"200", "with query"}, {"200", "plain"}, {"418", "fallback /nope"}};
    EXPECT_EQ(got, want);

    server.clear_script();
    // The answer is 404 and not 418, so clearing the script removes the fallback along with the
    // routes.
    EXPECT_EQ(call(server, "GET", "/seq")->status, 404);
}

TEST(HttpFixture, LogsRequestsInOrder) {
    // Only the first 4 bytes of a body are kept in the log, while body_size still counts all 10.
    HttpFixture server({.tls = false, .body_log_limit = 4});
    server.on("POST", "/p", Reply::text(200, "ok"));
    http::Request r;
    r.method = "POST";
    r.url = server.url() + "/p?k=v";
    r.headers = {{"X-First", "1"}, {"x-second", "2"}};
    r.body = "0123456789";
    // Both requests go through this one client, which lets the second reuse the connection; the
    // log checks that below.
    auto c = client();
    ASSERT_TRUE(c->send(r).ok());
    // Resets the request so that the method, headers and body of the POST do not carry over into
    // the GET.
    r = {};
    r.url = server.url() + "/other";
    ASSERT_TRUE(c->send(r).ok());
    ASSERT_TRUE(server.wait_for_requests(2));

    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].target, "/p?k=v");
    EXPECT_EQ(log[0].path, "/p");
    EXPECT_EQ(log[0].body, "0123");
    EXPECT_EQ(log[0].body_size, 10u);
    std::vector<std::string> names;
    for (const auto& h : log[0].headers)
        names.push_back(h.name);
    // The client adds headers of its own, so the position is searched for and not assumed. The
    // neighbour then shows that order and spelling were kept.
    auto first = std::find(names.begin(), names.end(), "X-First");
    ASSERT_NE(first, names.end());
    EXPECT_EQ(*(first + 1), "x-second");
    EXPECT_EQ(log[1].connection, log[0].connection);  // kept alive
    EXPECT_EQ(server.requests("GET", "/other").size(), 1u);
    server.clear_log();
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpFixture, StallEndsWhenTheClientGoesAway) {
    HttpFixture server;
    Reply r = Reply::text(200, "body");
    // The server sends two bytes and then holds the rest, so the client has something to react to
    // before it leaves.
    r.fault = Fault::stall_mid_body;
    r.fault_offset = 2;
    server.on("GET", "/s", r);
    std::thread t([&] {
        http::Request req;
        req.url = server.url() + "/s";
        // The first piece raises this to 1, which makes the body callback return false and cancels
        // the transfer.
        int pieces = 0;
        // The client gives up once the first bytes arrived.
        auto got = client()->stream(
            req, [](const http::ResponseHead&) { return true; },
            [&](std::string_view) { return ++pieces < 1; });
        EXPECT_FALSE(got.ok());
    });
    t.join();
    // The stall is not released by the test, so the count can reach zero only if the server
    // notices that the client has closed.
    EXPECT_TRUE(server.wait_for_stalled(0));
    EXPECT_EQ(server.stalled(), 0u);
}

TEST(HttpFixture, CloseDelimitedBodiesOverPlainAndTls) {
    for (bool tls : {false, true}) {
        HttpFixture server({.tls = tls});
        Reply r = Reply::text(200, std::string(300000, 'c'));
        // No length is announced and the end of the connection marks the end of the body. Over TLS
        // the close has to be orderly enough for the client to accept the body as complete.
        r.close_delimited = true;
        server.on("GET", "/c", r);
        Reply stream = Reply::streamed(200, 1000000);
        stream.close_delimited = true;
        server.on("GET", "/s", stream);
        auto got = call(server, "GET", "/c");
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(got->body, std::string(300000, 'c'));
        auto big = call(server, "GET", "/s");
        ASSERT_TRUE(big.ok()) << big.error();
        EXPECT_EQ(big->body, harbex_test::pattern(0, 1000000));
        // One connection for each of the two calls: a body that ends by closing leaves nothing to
        // reuse.
        EXPECT_EQ(server.connections_accepted(), 2u);
    }
}

TEST(HttpFixture, AnswersExpectContinue) {
    HttpFixture server;
    server.on("PUT", "/u", Reply::text(201, "stored"));
    http::Request r;
    r.method = "PUT";
    r.url = server.url() + "/u";
    // Named by the caller, this makes curl hold the body back until the server sends an interim
    // 100 or a short wait runs out.
    r.headers = {{"Expect", "100-continue"}};
    r.body = std::string(100000, 'u');
    auto got = client()->send(r);
    ASSERT_TRUE(got.ok()) << got.error();
    // The final status is reported, not the interim 100.
    EXPECT_EQ(got->status, 201);
    EXPECT_EQ(server.requests()[0].body_size, 100000u);
}
