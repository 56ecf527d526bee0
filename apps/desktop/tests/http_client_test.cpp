// The shared HTTP client against the loopback fixture: what goes on the wire, what comes back
// unchanged, streaming both ways, and the transport failures.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/http_client.hpp"
#include "support/env.hpp"
#include "support/gateway_fixture.hpp"
#include "support/http_fixture.hpp"

using namespace harbex_desktop;
using harbex_test::Fault;
using harbex_test::HttpFixture;
using harbex_test::Reply;

namespace {

// Builds the client a test sends through, with settings a test can override, such as a one second
// timeout. A gtest ASSERT returns without a value, so it cannot stand in a function that returns
// one, and creation is checked with EXPECT_TRUE instead.
std::shared_ptr<http::Client> client(http::Settings settings = {}) {
    auto c = http::Client::create(settings);
    EXPECT_TRUE(c.ok());
    return *c;
}

// Leaves the method at the Request default, which the tests below count on being GET. The path is
// joined to the server URL as it is, so it has to start with a slash and may carry a query.
http::Request get(const HttpFixture& server, const std::string& path) {
    http::Request r;
    r.url = server.url() + path;
    return r;
}

}  // namespace

// Looks at one exchange from both ends: the reply as the client reports it, then the request as
// the fixture's log received it.
TEST(HttpClient, SendsOnlyTheCallersHeaders) {
    HttpFixture server;
    // One reply header is written in capitals and one in lower case, so a client that changes the
    // spelling or the order of names shows up.
    server.on("POST", "/echo", Reply::text(201, "made", {{"X-Reply", "A"}, {"x-second", "b"}}));
    http::Request r = get(server, "/echo?q=1");
    r.method = "POST";
    r.headers = {{"X-Custom", "one"}, {"X-Empty", ""}};
    r.body = std::string(2 * 1024 * 1024, 'z');  // large enough for curl to want "Expect"
    auto got = client()->send(r);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->status, 201);
    EXPECT_EQ(got->body, "made");
    // Reply headers in order, names as written.
    ASSERT_GE(got->headers.size(), 2u);
    EXPECT_EQ(got->headers[0].name, "X-Reply");
    EXPECT_EQ(got->headers[1].name, "x-second");
    // Lookup ignores case: "X-SECOND" finds the header stored as "x-second".
    EXPECT_EQ(http::find_header(got->headers, "X-SECOND"), "b");

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/echo?q=1");
    EXPECT_EQ(seen[0].body_size, r.body.size());
    EXPECT_EQ(seen[0].header("X-Custom"), "one");
    // A header that was left out would not compare equal to an empty string, so this proves that
    // X-Empty was sent with nothing after its colon.
    EXPECT_EQ(seen[0].header("X-Empty"), "");
    // The length comes from the body itself, 2 * 1024 * 1024 = 2097152 bytes, though the caller
    // set no such header.
    EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(r.body.size()));
    // On its own libcurl adds Accept, a form Content-Type on a POST, and Expect for a large body.
    // The client has to suppress these when the caller did not ask for them.
    for (const char* absent : {"Accept", "Expect", "Content-Type", "User-Agent", "Accept-Encoding"})
        EXPECT_FALSE(seen[0].header(absent)) << absent;
}

// One Request object goes through all five sends. Its headers stay, while method and body change,
// so what one send leaves in the client's curl handle must not leak into the next.
TEST(HttpClient, KeepsCallerDefaultsAndMethods) {
    HttpFixture server;
    server.on("*", "/any", Reply::text(200, "body"));
    auto c = client();
    http::Request r = get(server, "/any");
    // Two of the names the previous test wants absent: given by the caller, they must go out with
    // the caller's values.
    r.headers = {{"Accept", "application/json"}, {"Content-Type", "text/plain"}};
    ASSERT_TRUE(c->send(r).ok());
    for (const char* method : {"PUT", "DELETE", "PATCH"}) {
        r.method = method;
        // Comparing with a std::string compares the text; two plain char pointers would compare
        // addresses.
        r.body = method == std::string("DELETE") ? "" : "x";
        ASSERT_TRUE(c->send(r).ok()) << method;
    }
    r.method = "HEAD";
    // The body still holds "x" from the PATCH round and has to go before the HEAD request.
    r.body.clear();
    auto head = c->send(r);
    ASSERT_TRUE(head.ok()) << head.error();
    // A reply to HEAD has no body, even on a route that holds "body", so the client must finish at
    // the headers and not wait for more.
    EXPECT_EQ(head->body, "");

    auto seen = server.requests();
    // One GET, three methods from the loop and one HEAD. They were sent one after another, so the
    // log index follows the order of sending.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].header("Accept"), "application/json");
    EXPECT_EQ(seen[0].header("Content-Type"), "text/plain");
    EXPECT_EQ(seen[1].method, "PUT");
    EXPECT_EQ(seen[1].body, "x");
    EXPECT_EQ(seen[2].method, "DELETE");
    EXPECT_EQ(seen[3].method, "PATCH");
    EXPECT_EQ(seen[4].method, "HEAD");
}

TEST(HttpClient, RefusesLineBreaksBeforeSending) {
    HttpFixture server;
    auto c = client();
    // Covers CR and LF together and alone, a break inside a name, an empty name, and a space or
    // colon in a name. The last value is built with an explicit length of 3, because the literal
    // alone would end at its NUL and become a harmless "a".
    const std::vector<http::Header> bad = {
        {"X-A", "one\r\nX-Injected: yes"},
        {"X-A", "one\ntwo"},
        {"X-A", "one\rtwo"},
        {"X-A\r\nX-B", "v"},
        {"", "v"},
        {"X A", "v"},
        {"X:A", "v"},
        {"X-A", std::string("a\0b", 3)},
    };
    for (const auto& h : bad) {
        http::Request r = get(server, "/");
        // A valid header comes first, so the check has to look past the start of the list.
        r.headers = {{"X-Ok", "fine"}, h};
        auto got = c->send(r);
        EXPECT_FALSE(got.ok()) << h.name;
        if (!got.ok()) {
            // The first three values contain "one". Header values can be credentials, so the error
            // may say what is wrong but must not quote the value.
            EXPECT_EQ(got.error().find("one"), std::string::npos) << got.error();
        }
    }
    // Zero connections, not just zero requests: the headers are checked before the client
    // connects.
    EXPECT_EQ(server.connections_accepted(), 0u);
}

TEST(HttpClient, HandsBackRedirectsAndCompressedBodiesAsTheyCame) {
    HttpFixture server;
    // The redirect has a body of its own and its target is a working route. Following it would
    // therefore succeed, and would show as "followed" and as a logged request.
    server.on("GET", "/moved", Reply::text(302, "<html>moved</html>", {{"Location", "/target"}}));
    server.on("GET", "/target", Reply::text(200, "followed"));
    const std::string packed = harbex_test::gzip(std::string(1000, 'a'));
    server.on("GET", "/gz", Reply::text(200, packed, {{"Content-Encoding", "gzip"}}));
    auto c = client();

    auto moved = c->send(get(server, "/moved"));
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(moved->body, "<html>moved</html>");
    EXPECT_EQ(http::find_header(moved->headers, "location"), "/target");

    http::Request gz = get(server, "/gz");
    // Asking for gzip by a plain header keeps decoding with the caller. The client must hand back
    // the packed bytes, not the 1000 letters inside.
    gz.headers = {{"Accept-Encoding", "gzip"}};
    auto body = c->send(gz);
    ASSERT_TRUE(body.ok()) << body.error();
    EXPECT_EQ(body->body, packed);
    EXPECT_EQ(server.requests("GET", "/target").size(), 0u);
}

TEST(HttpClient, IgnoresProxySettingsAndReusesConnections) {
    HttpFixture server;
    server.on("GET", "/", Reply::text(200, "direct"));
    // A proxy that does not exist: going through it would fail.
    harbex_test::ScopedEnv a("http_proxy", "http://127.0.0.1:9");
    // The variables are set before the client is created, so the result holds whether the
    // environment is read at creation or at the first send.
    harbex_test::ScopedEnv b("HTTPS_PROXY", "http://127.0.0.1:9");
    harbex_test::ScopedEnv d("ALL_PROXY", "http://127.0.0.1:9");
    // A no_proxy list that names the loopback address would let even a client that honours proxies
    // pass, so none may be in force here.
    harbex_test::ScopedEnv e("no_proxy", std::nullopt);
    auto c = client();
    for (int i = 0; i < 3; ++i) {
        auto got = c->send(get(server, "/"));
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(got->body, "direct");
    }
    // Three sends in a row share one kept-alive connection.
    EXPECT_EQ(server.connections_accepted(), 1u);
}

TEST(HttpClient, ConcurrentUseFromManyThreads) {
    HttpFixture server;
    // The reply echoes the request's own number, so a reply handed to the wrong thread is noticed.
    // The handler dereferences the header, so requests to this route must carry X-N.
    server.on("GET", "/n", [](const harbex_test::ReceivedRequest& r) {
        return Reply::text(200, *r.header("X-N"));
    });
    auto c = client();
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    // More threads than curl keeps connections by default (5): a cache that small closes
    // keep-alive connections as soon as they come back.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                http::Request r = get(server, "/n");
                // Unique across threads, since i stays below 100: thread 7 sends 700 to 709.
                std::string n = std::to_string(t * 100 + i);
                r.headers = {{"X-N", n}};
                auto got = c->send(r);
                // A failed send and a mixed-up body both leave the count short of 8 * 10 = 80,
                // which is checked after the threads are joined.
                if (got.ok() && got->body == n)
                    ++good;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(good, 80);
    // At most one connection per thread for 80 requests, so connections are reused under load too.
    EXPECT_LE(server.connections_accepted(), 8u);
}

TEST(HttpClient, StreamsLargeRepliesInOrder) {
    HttpFixture server;
    // The odd 13 bytes make the last piece a partial one for buffers of a round size.
    const std::uint64_t size = 8 * 1024 * 1024 + 13;
    server.on("GET", "/big", Reply::streamed(200, size));
    // The same bytes without a stated length, so the end has to be found from the chunk framing.
    Reply chunked = Reply::streamed(200, size);
    chunked.chunked = true;
    server.on("GET", "/big-chunked", chunked);
    auto c = client();
    for (const char* path : {"/big", "/big-chunked"}) {
        std::uint64_t at = 0;
        bool head_first = false, mismatch = false;
        auto head = c->stream(
            get(server, path),
            [&](const http::ResponseHead& h) {
                // If a body piece had come before the head, "at" would no longer be zero here.
                head_first = at == 0 && h.status == 200;
                return true;
            },
            [&](std::string_view piece) {
                // Pieces may have any size. The expected bytes are computed from the running
                // offset, so a lost, repeated or swapped piece differs. Once set, the flag stays
                // set.
                mismatch = mismatch || piece != harbex_test::pattern(at, piece.size());
                at += piece.size();
                return true;
            });
        ASSERT_TRUE(head.ok()) << head.error();
        EXPECT_TRUE(head_first) << path;
        EXPECT_FALSE(mismatch) << path;
        EXPECT_EQ(at, size) << path;
    }
}

TEST(HttpClient, ChunkedReplyIsJoined) {
    HttpFixture server;
    // The empty piece in the middle must not end the body, although a zero-size chunk is the end
    // mark in chunked coding. The joined result is 5 + 70000 bytes.
    server.on("GET", "/c", Reply::chunked_body(200, {"ab", "", "cde", std::string(70000, 'f')}));
    auto got = client()->send(get(server, "/c"));
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->body, "abcde" + std::string(70000, 'f'));
}

TEST(HttpClient, AReplyHeldWholeStopsAtTheSharedBound) {
    HttpFixture server;
    // The bound is inclusive: a reply of exactly the limit is kept whole, and one byte more is
    // refused.
    server.on("GET", "/at", Reply::streamed(200, http::kWholeReplyLimit));
    // Chunked, so no length warns of it: the bound itself stops the read.
    Reply chunked = Reply::streamed(200, http::kWholeReplyLimit + 1);
    chunked.chunked = true;
    server.on("GET", "/past", chunked);
    auto c = client();
    auto at = c->send(get(server, "/at"));
    ASSERT_TRUE(at.ok()) << at.error();
    EXPECT_EQ(at->body.size(), http::kWholeReplyLimit);
    auto past = c->send(get(server, "/past"));
    // A reply that is too large gives an error, not a body cut short at the limit.
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error(), "响应过大");
}

// A service that keeps sending too much, read by one worker after another as the poller's
// calls are: each reply is dropped at the bound, and its memory does not stay with the worker.
TEST(HttpClient, RepliesRefusedForTheirSizeLeaveNoMemoryBehind) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer keeps freed memory in its quarantine";
#endif
    HttpFixture server;
    Reply chunked = Reply::streamed(200, http::kWholeReplyLimit + 1);
    chunked.chunked = true;
    server.on("GET", "/past", chunked);
    // Declared too large: dropped at its head, before any of its body is read.
    server.on("GET", "/declared", Reply::streamed(200, 1024ull * 1024 * 1024));
    auto c = client();
    // collect reports how far the exchange got instead of a single error. The head arrived, so
    // "answered" is true, while the body was refused and stays empty.
    auto declared = c->collect(get(server, "/declared"));
    EXPECT_TRUE(declared.answered);
    EXPECT_TRUE(declared.too_large);
    EXPECT_FALSE(declared.complete);
    EXPECT_TRUE(declared.body.empty());

    // Measured once the server and the client exist and have already exchanged a request, so their
    // start-up cost is not counted as growth.
    const std::uint64_t before = harbex_test::resident_bytes();
    // The work is spread over new threads because allocators such as glibc's keep arenas per
    // thread, where freed reply buffers could stay resident.
    constexpr int kWorkers = 10, kEach = 5;  // 50 refused replies
    std::atomic<int> refused = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                auto got = c->send(get(server, "/past"));
                // Only the size error counts. Another failure leaves the total below 50 instead of
                // passing for a refusal.
                if (!got.ok() && got.error() == "响应过大")
                    ++refused;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(refused, kWorkers * kEach);
    const std::uint64_t after = harbex_test::resident_bytes();
    // 30 MiB of slack over 50 replies is about 0.6 MiB for each, enough for noise but not for
    // buffers that pile up.
    EXPECT_LT(after, before + 30u * 1024 * 1024)
        << "resident " << before / 1024 / 1024 << " MiB before, " << after / 1024 / 1024
        << " MiB after";
}

TEST(HttpClient, CallbacksCanCancel) {
    HttpFixture server;
    server.on("GET", "/big", Reply::streamed(200, 64 * 1024 * 1024));
    auto c = client();
    // The body callback would accept everything, so the cancellation can only come from the head
    // callback returning false.
    auto at_head = c->stream(
        get(server, "/big"), [](const http::ResponseHead&) { return false; },
        [](std::string_view) { return true; });
    ASSERT_FALSE(at_head.ok());
    EXPECT_EQ(at_head.error(), "已取消");

    std::uint64_t got = 0;
    auto mid_body = c->stream(
        get(server, "/big"), [](const http::ResponseHead&) { return true; },
        [&](std::string_view piece) {
            got += piece.size();
            // Turns false at the piece that brings the total to 1 MiB. With pieces of 16 KiB that
            // would be the 64th call.
            return got < 1024 * 1024;
        });
    ASSERT_FALSE(mid_body.ok());
    EXPECT_EQ(mid_body.error(), "已取消");
    // Well short of the 64 MiB on offer, so the transfer stopped and was not just reported as
    // cancelled after reading to the end.
    EXPECT_LT(got, 64u * 1024 * 1024);
}

TEST(HttpClient, StreamsUploadsWithAndWithoutLength) {
    HttpFixture server;
    server.on("POST", "/up", Reply::text(200, "ok"));
    auto c = client();
    const std::uint64_t size = 3 * 1024 * 1024 + 7;
    // Makes an upload source over the shared test pattern. The position is captured by reference,
    // so the caller's counter has to outlive the send; the total is captured by value.
    auto reader = [](std::uint64_t& at, std::uint64_t total) {
        return [&at, total](char* buffer, std::size_t capacity) -> std::size_t {
            // The last piece is cut to what is left. At the end total - at is 0, and returning 0
            // tells the client that the body is complete.
            auto n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, total - at));
            std::string piece = harbex_test::pattern(at, n);
            std::copy(piece.begin(), piece.end(), buffer);
            at += n;
            return n;
        };
    };
    for (bool known : {true, false}) {
        // The counter starts again for each round; left at the old total, the second upload would
        // be empty.
        std::uint64_t at = 0;
        http::Request r = get(server, "/up");
        r.method = "POST";
        r.body_reader = reader(at, size);
        if (known)
            r.body_size = size;
        auto got = c->send(r);
        ASSERT_TRUE(got.ok()) << got.error();
    }
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& req : seen) {
        // Both uploads arrive whole, 3 * 1024 * 1024 + 7 = 3145735 bytes, whichever framing was
        // used.
        EXPECT_EQ(req.body_size, size);
        EXPECT_EQ(req.body, harbex_test::pattern(0, size));
        EXPECT_FALSE(req.header("Expect"));
    }
    // A known size is sent as Content-Length; an unknown one makes the client fall back to chunked
    // coding.
    EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(size));
    EXPECT_EQ(seen[1].header("Transfer-Encoding"), "chunked");

    http::Request abort = get(server, "/up");
    abort.method = "POST";
    int calls = 0;
    // Hands over one byte first and aborts on the second call, so the upload is given up while it
    // is already under way.
    abort.body_reader = [&](char* buffer, std::size_t) -> std::size_t {
        if (calls++ > 0)
            return http::kAbortUpload;
        buffer[0] = 'x';
        return 1;
    };
    auto aborted = c->send(abort);
    ASSERT_FALSE(aborted.ok());
    // The same error text as for a callback that cancels a download.
    EXPECT_EQ(aborted.error(), "已取消");
}

TEST(HttpClient, TransportFailuresAreErrors) {
    HttpFixture server;
    server.on("GET", "/reset", Reply::failing(Fault::reset_before_headers));
    server.on("GET", "/close", Reply::failing(Fault::close_before_headers));
    // The reply is 100000 bytes long but breaks off at byte 5000. The client has to report that as
    // a failure and not pass the short body off as complete.
    Reply cut = Reply::text(200, std::string(100000, 'x'));
    cut.fault = Fault::close_mid_body;
    cut.fault_offset = 5000;
    server.on("GET", "/cut", cut);
    // The copy keeps the body and the offset of 5000 and changes only how the connection ends: a
    // reset instead of a close.
    Reply reset_mid = cut;
    reset_mid.fault = Fault::reset_mid_body;
    server.on("GET", "/reset-mid", reset_mid);
    // The lambda is called on the spot, so the route gets one ready Reply whose raw bytes do not
    // start with an HTTP status line.
    server.on("GET", "/garbage", [] {
        Reply r;
        r.raw = "NOT HTTP AT ALL\r\n\r\n";
        return r;
    }());
    auto c = client();
    for (const char* path : {"/reset", "/close", "/cut", "/reset-mid", "/garbage"}) {
        bool head_seen = false;
        auto got = c->stream(
            get(server, path),
            [&](const http::ResponseHead&) {
                head_seen = true;
                return true;
            },
            [](std::string_view) { return true; });
        EXPECT_FALSE(got.ok()) << path;
        // Matches "/cut" alone. After a reset, data that arrived but was not yet read can be
        // discarded by TCP, so "/reset-mid" makes no promise about the head.
        if (std::string(path).find("cut") != std::string::npos) {
            EXPECT_TRUE(head_seen) << path;
        }
    }
    // Nothing listens on the port of a stopped fixture.
    std::string gone;
    {
        // The inner scope ends the fixture before its URL is used, which leaves an address that
        // was valid a moment ago.
        HttpFixture closed;
        gone = closed.url();
    }
    http::Request r;
    r.url = gone + "/";
    EXPECT_FALSE(c->send(r).ok());
    // libcurl itself can handle schemes such as file and ftp, so the client has to limit what it
    // accepts. The last two are not URLs at all.
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "not a url", ""}) {
        r.url = url;
        EXPECT_FALSE(c->send(r).ok()) << url;
    }
}

TEST(HttpClient, StalledReplyEndsAtTheRequestTimeout) {
    HttpFixture server;
    Reply r = Reply::text(200, "never sent");
    r.fault = Fault::stall_after_headers;
    server.on("GET", "/stall", r);
    // The headers have already arrived when the reply stalls, so the limit has to cover the whole
    // exchange and not only the wait for a first byte.
    auto c = client({.request_timeout = std::chrono::seconds(1)});
    auto got = c->send(get(server, "/stall"));
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().find("timed out"), std::string::npos) << got.error();
}

TEST(HttpClient, StalledReplyResumesWhenReleased) {
    HttpFixture server;
    Reply r = Reply::text(200, "late");
    r.fault = Fault::stall_before_headers;
    server.on("GET", "/late", r);
    auto c = client();
    // Starts as a failure, so only a completed send can turn it into a success. The main thread
    // reads it after the join, so it needs no lock.
    Result<http::Response> got = fail("not run");
    std::thread t([&] { got = c->send(get(server, "/late")); });
    // Releasing makes sense only once the request is really held, so the test waits for one
    // stalled reply first.
    ASSERT_TRUE(server.wait_for_stalled(1));
    server.release_stalls();
    t.join();
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->body, "late");
}

TEST(HttpClient, TlsCheckingFollowsTheSetting) {
    HttpFixture server({.tls = true});
    server.on("GET", "/", Reply::text(200, "secure"));
    auto checked = client({.verify_tls = true})->send(get(server, "/"));
    EXPECT_FALSE(checked.ok());
    // The certificate is refused during the handshake, before a request is written, so nothing of
    // the request reaches an untrusted server.
    EXPECT_EQ(server.request_count(), 0u);
    auto insecure = client({.verify_tls = false})->send(get(server, "/"));
    ASSERT_TRUE(insecure.ok()) << insecure.error();
    EXPECT_EQ(insecure->body, "secure");
    EXPECT_NE(server.certificate_pem().find("BEGIN CERTIFICATE"), std::string::npos);
}
