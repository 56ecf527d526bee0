// The realtime bridge: a page's WebSocket through a real gateway to a loopback WebSocket
// service, plain and TLS.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "gateway/ws_bridge.hpp"
#include "support/gateway_fixture.hpp"
#include "support/ws_fixture.hpp"

using namespace harbex_desktop;
using harbex_test::GatewayHarness;
using harbex_test::GatewaySetup;
using harbex_test::WsFixture;

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The page's side: a blocking WebSocket client that records the control frames it sees.
class Page {
  public:
    explicit Page(const GatewayHarness& gw, std::string target = "/harbex/api/v1/ws") : ws_(io_) {
        ws_.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), gw.port()));
        timeval tv{20, 0};
        ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // The decorator runs while the upgrade request is built, so it has to be installed before
        // handshake(). It gives every page a cookie, an origin and a subprotocol offer, which lets
        // the handshake test prove that none of them reach the service.
        ws_.set_option(websocket::stream_base::decorator([&gw](websocket::request_type& req) {
            req.set(beast::http::field::cookie, gw.cookie() + "; theme=dark");
            req.set(beast::http::field::origin, gw.origin());
            req.set(beast::http::field::sec_websocket_protocol, "chat");
        }));
        // Beast invokes this callback from inside a read, so pings and pongs enter seen only while
        // read() is running. That keeps them in sequence with the data messages read() appends.
        // The payload view is copied because it is valid only during the call.
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::ping)
                seen.push_back("ping:" + std::string(payload));
            if (kind == websocket::frame_type::pong)
                seen.push_back("pong:" + std::string(payload));
        });
        // The error_code overload keeps a refused upgrade from throwing, so a test can check it
        // through open(). A failed TCP connect above still throws.
        ws_.handshake(response_, gw.host(), target, ec_);
    }

    // Reflects the handshake alone: read() uses its own error code, so a channel that has since
    // ended still counts as open here.
    bool open() const { return !ec_; }
    const websocket::response_type& response() const { return response_; }

    // The text or binary mode sticks to the stream until changed, so both senders set it before
    // each write.
    void text(const std::string& s) {
        ws_.text(true);
        ws_.write(asio::buffer(s));
    }
    void binary(const std::string& s) {
        ws_.binary(true);
        ws_.write(asio::buffer(s));
    }
    // Control payloads are limited to 125 bytes by the WebSocket protocol, and ping_data cannot
    // hold more.
    void ping(const std::string& s) { ws_.ping(websocket::ping_data(s)); }
    void pong(const std::string& s) { ws_.pong(websocket::ping_data(s)); }
    void close() { ws_.close(websocket::close_code::normal); }

    // The next data message as "text:…" / "binary:…", or "end:…" with how the channel ended.
    std::string read() {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        // Beast reports error::closed only after a close frame was exchanged; any other failure,
        // such as a bare TCP disconnect, becomes "end:drop". Neither result is added to seen.
        if (ec)
            return ec == websocket::error::closed ? "end:close" : "end:drop";
        std::string message =
            (ws_.got_text() ? "text:" : "binary:") + beast::buffers_to_string(buffer.data());
        seen.push_back(message);
        return message;
    }

    std::vector<std::string> seen;  // data and control frames, in order of arrival

  private:
    // Declared before ws_ because the stream is built on this context and must be destroyed first.
    asio::io_context io_;
    websocket::stream<tcp::socket> ws_;
    websocket::response_type response_;
    beast::error_code ec_;
};

// The session is seeded with "tok", which is why the service should see "Bearer tok".
GatewaySetup towards(const WsFixture& service, bool insecure = false) {
    GatewaySetup s;
    s.api_origin = service.origin();
    s.tokens = session::Tokens{"tok", "ref"};
    s.tls_insecure = insecure;
    return s;
}

}  // namespace

TEST(GatewayWs, UrlScheme) {
    EXPECT_EQ(proxy::ws_url("https://h:1"), "wss://h:1/harbex/api/v1/ws");
    EXPECT_EQ(proxy::ws_url("http://h"), "ws://h/harbex/api/v1/ws");
    // Scheme matching is case-sensitive, and an unmatched scheme is kept while the path is still
    // appended.
    EXPECT_EQ(proxy::ws_url("HTTPS://h"), "HTTPS://h/harbex/api/v1/ws");
    EXPECT_EQ(proxy::ws_url("ftp://h"), "ftp://h/harbex/api/v1/ws");
}

TEST(GatewayWs, HandshakeCarriesTheBearerAndNothingOfThePage) {
    WsFixture service;
    GatewayHarness gw(towards(service));
    Page page(gw, "/harbex/api/v1/ws?room=1");
    ASSERT_TRUE(page.open());
    // The page offered "chat", but the reply selects no subprotocol; a missing field reads as an
    // empty string.
    EXPECT_EQ(page.response()[beast::http::field::sec_websocket_protocol], "");
    auto seen = service.handshakes();
    ASSERT_EQ(seen.size(), 1u);
    // The page's "?room=1" query is not forwarded.
    EXPECT_EQ(seen[0].target, "/harbex/api/v1/ws");
    EXPECT_EQ(seen[0].headers["authorization"], "Bearer tok");
    EXPECT_EQ(seen[0].headers["user-agent"], gw.state().user_agent);
    EXPECT_EQ(seen[0].headers["host"], "127.0.0.1:" + std::to_string(service.port()));
    EXPECT_EQ(seen[0].count("cookie"), 0u);
    EXPECT_EQ(seen[0].count("origin"), 0u);
    EXPECT_EQ(seen[0].count("sec-websocket-protocol"), 0u);

    // Without a session the channel is still tried, without authorization.
    gw.state().vault.clear();
    // A second page on the same gateway shows that the session is looked up for each connection,
    // not fixed at startup.
    Page anonymous(gw);
    ASSERT_TRUE(anonymous.open());
    EXPECT_EQ(service.handshakes().back().count("authorization"), 0u);
}

TEST(GatewayWs, RelaysEveryKindInOrderBothWays) {
    WsFixture service;
    GatewayHarness gw(towards(service));
    Page page(gw);
    ASSERT_TRUE(page.open());
    ASSERT_TRUE(service.wait_for_connections(1));

    page.text("a");
    // The explicit length keeps the embedded NUL; the plain literal would stop after "b". The
    // expected log entry is therefore 7 + 3 = 10 bytes.
    page.binary(std::string("b\0c", 3));
    page.ping("p1");
    page.pong("q1");
    page.text("d");
    ASSERT_TRUE(service.wait_for_log(5));
    EXPECT_EQ(service.log(), (std::vector<std::string>{"text:a", std::string("binary:b\0c", 10),
                                                       "ping:p1", "pong:q1", "text:d"}));

    service.send_text("x");
    service.send_binary("y");
    service.send_ping("s1");
    service.send_pong("s2");
    // This last message acts as a sentinel: reading up to it makes the page process the ping and
    // pong sent before it.
    service.send_text("end");
    EXPECT_EQ(page.read(), "text:x");
    EXPECT_EQ(page.read(), "binary:y");
    EXPECT_EQ(page.read(), "text:end");
    // The service's ping and pong come through in their place among the messages. The page
    // also gets pongs for its own ping: one from the gateway's layer, one relayed back from
    // the service, whose arrival against "text:x" is not fixed.
    std::vector<std::string> ordered;
    for (const auto& f : page.seen) {
        if (f != "pong:p1")
            ordered.push_back(f);
    }
    EXPECT_EQ(ordered,
              (std::vector<std::string>{"text:x", "binary:y", "ping:s1", "pong:s2", "text:end"}));
    // "x" is sent only after the service has logged the ping, so the gateway has already handled
    // p1 by then and its own pong comes first.
    EXPECT_EQ(page.seen.front(), "pong:p1");
}

TEST(GatewayWs, ServiceClosingDropsThePageWithoutCloseFrame) {
    WsFixture service;
    GatewayHarness gw(towards(service));
    Page page(gw);
    ASSERT_TRUE(page.open());
    ASSERT_TRUE(service.wait_for_connections(1));
    service.close();
    // A forwarded close frame would give "end:close" instead.
    EXPECT_EQ(page.read(), "end:drop");
}

TEST(GatewayWs, PageClosingDropsTheServiceWithoutCloseFrame) {
    WsFixture service;
    GatewayHarness gw(towards(service));
    Page page(gw);
    ASSERT_TRUE(page.open());
    ASSERT_TRUE(service.wait_for_connections(1));
    page.text("bye");
    page.close();
    // Two entries are awaited, the message and the ending, which also shows that data sent just
    // before the close is still delivered.
    ASSERT_TRUE(service.wait_for_log(2));
    EXPECT_EQ(service.log(), (std::vector<std::string>{"text:bye", "end:drop"}));
}

TEST(GatewayWs, UnavailableServiceGets502) {
    WsFixture refusing({.tls = false, .refuse = true});
    GatewaySetup ftp;
    ftp.api_origin = "ftp://127.0.0.1:21";
    GatewaySetup closed;  // nothing listens on the default port 9
    // The three cases are a service that rejects the upgrade, a scheme ws_url leaves unconverted,
    // and a port with no listener.
    for (GatewaySetup setup : {towards(refusing), ftp, closed}) {
        GatewayHarness gw(setup);
        harbex_test::HttpRequest r;
        r.target = "/harbex/api/v1/ws";
        // The upgrade is written out as an ordinary HTTP request so that the status and body of
        // the refusal can be compared directly.
        r.headers = {{"Connection", "Upgrade"},
                     {"Upgrade", "websocket"},
                     {"Sec-WebSocket-Version", "13"},
                     {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
        auto got = gw.send(r);
        EXPECT_EQ(got.status, 502) << setup.api_origin;
        EXPECT_EQ(got.body, "实时通道不可用") << setup.api_origin;
    }
    // Only the first setup points at this service, so one handshake also means the gateway did not
    // retry.
    EXPECT_EQ(refusing.handshakes().size(), 1u);
}

TEST(GatewayWs, TlsFollowsTheCertificateSetting) {
    WsFixture service({.tls = true, .refuse = false});
    {
        GatewayHarness checked(towards(service));
        Page page(checked);
        EXPECT_FALSE(page.open());  // self-signed: refused while certificates are checked
    }
    // Same service and certificate as above; only the insecure flag differs, so it alone explains
    // the successful connection.
    GatewayHarness insecure(towards(service, true));
    Page page(insecure);
    ASSERT_TRUE(page.open());
    ASSERT_TRUE(service.wait_for_connections(1));
    page.text("over tls");
    ASSERT_TRUE(service.wait_for_log(1));
    EXPECT_EQ(service.log()[0], "text:over tls");
}
