/*
 * Carries one realtime channel from upgrade request to hang-up. api_ws checks the page's request,
 * has connect_ws open the service's socket, and accepts the page only after that, so an earlier
 * failure can still be answered as plain HTTP. Bridge then runs a reader and a writer for each
 * direction, joined by a Lane: the reader queues a frame and wakes the writer, and the writer
 * counts what it has sent and wakes the reader. Whichever loop ends first calls finish(), which
 * makes the other three end too.
 */
#include "gateway/ws_bridge.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>
#include <cstdio>
#include <deque>
#include <variant>

#include "gateway/header_rules.hpp"

namespace harbex_desktop::proxy {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using asio::use_awaitable;
using tcp = asio::ip::tcp;

namespace {

// Completions hand back their error in a tuple instead of throwing, so a dropped connection leaves
// a loop by an ordinary check and still reaches finish().
constexpr auto kTuple = asio::as_tuple(use_awaitable);
// 64 * 1024 * 1024 = 67,108,864 bytes; a longer incoming message fails the read, which ends the
// bridge.
constexpr std::size_t kMessageLimit = 64u * 1024 * 1024;
// Pings and pongs make no reader wait, so a slow receiver could let them pile up; with this many
// frames queued, one more ends the bridge.
constexpr std::size_t kControlBacklog = 256;

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

template <class Socket>
void configure(Socket& ws) {
    ws.read_message_max(kMessageLimit);
    // Each message goes out as one frame instead of being split to fit the write buffer.
    ws.auto_fragment(false);
}

// Relays messages both ways until either side ends, then drops both connections without a
// close frame of its own. All four loops run on the connection's one thread.
template <class A, class B>
class Bridge {
  public:
    Bridge(A& a, B& b, asio::any_io_executor ex) : a_(a), b_(b), to_a_(ex), to_b_(ex) {}

    asio::awaitable<void> run() {
        using namespace asio::experimental::awaitable_operators;
        // Beast answers pings itself; the callback sees them so they are relayed as well.
        a_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            control(kind, payload, to_b_);
        });
        b_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            control(kind, payload, to_a_);
        });
        // Resumes only when all four loops have returned, so none of them still uses the lanes or
        // sockets when run() ends.
        co_await (read_from(a_, to_b_) && read_from(b_, to_a_) && write_to(b_, to_b_) &&
                  write_to(a_, to_a_));
        // The callbacks hold `this` and both sockets outlive the Bridge, so they are removed
        // before it goes.
        a_.control_callback();
        b_.control_callback();
    }

  private:
    struct Frame {
        enum class Kind { text, binary, ping, pong } kind;
        std::string data;
    };

    // Frames waiting for one side, in the order they arrived from the other.
    struct Lane {
        explicit Lane(asio::any_io_executor ex) : wake(ex), sent(ex) {}
        std::deque<Frame> queue;
        // Running totals of frames queued and frames sent; their difference covers the queue and
        // the frame being written.
        std::uint64_t queued = 0, written = 0;
        asio::steady_timer wake;  // the writer waits here for frames
        asio::steady_timer sent;  // the reader waits here for its message to be written
    };

    // Answers the frame's number in the lane, counted from 1. After two pings a message gets 3,
    // and its reader waits until `written` reaches 3. The cancel does nothing when the writer is
    // busy, which is enough because the writer looks at the queue before it waits.
    std::uint64_t enqueue(Lane& lane, Frame frame) {
        lane.queue.push_back(std::move(frame));
        lane.wake.cancel();
        return ++lane.queued;
    }

    // Runs inside a read, where nothing can be awaited, so the frame is copied and queued for the
    // writer. A close frame is not relayed: the read it arrived in fails, and that ends the
    // bridge.
    void control(websocket::frame_type kind, beast::string_view payload, Lane& lane) {
        if (kind == websocket::frame_type::close)
            return;
        if (lane.queue.size() >= kControlBacklog)
            return finish();
        auto k = kind == websocket::frame_type::ping ? Frame::Kind::ping : Frame::Kind::pong;
        enqueue(lane, Frame{k, std::string(payload)});
    }

    // Uses the timer as a signal: it never expires, so a cancel() ends the wait, and the abort
    // error is dropped. Callers test their condition again afterwards. No signal is lost between
    // test and wait, because the loops share one thread and nothing else runs in between.
    static asio::awaitable<void> wait(asio::steady_timer& timer) {
        timer.expires_at(asio::steady_timer::time_point::max());
        co_await timer.async_wait(kTuple);
    }

    template <class Src>
    asio::awaitable<void> read_from(Src& src, Lane& lane) {
        beast::flat_buffer buffer;
        while (!done_) {
            auto [ec, n] = co_await src.async_read(buffer, kTuple);
            if (ec || done_)
                break;
            auto kind = src.got_text() ? Frame::Kind::text : Frame::Kind::binary;
            std::uint64_t mine =
                enqueue(lane, Frame{kind, beast::buffers_to_string(buffer.data())});
            // The frame has its own copy; bytes left here would become the start of the next
            // message.
            buffer.consume(buffer.size());
            // The next message is read only once this one has been passed on.
            while (!done_ && lane.written < mine)
                co_await wait(lane.sent);
        }
        finish();
    }

    template <class Dst>
    asio::awaitable<void> write_to(Dst& dst, Lane& lane) {
        while (!done_) {
            if (lane.queue.empty()) {
                co_await wait(lane.wake);
                continue;
            }
            // The write does not own its bytes, so the frame lives in this coroutine until the
            // write completes.
            Frame frame = std::move(lane.queue.front());
            lane.queue.pop_front();
            boost::system::error_code ec;
            switch (frame.kind) {
                case Frame::Kind::text:
                case Frame::Kind::binary: {
                    // Text or binary is a setting of the stream, not of the write, so it is set
                    // again before each message.
                    dst.text(frame.kind == Frame::Kind::text);
                    auto [e, n] = co_await dst.async_write(asio::buffer(frame.data), kTuple);
                    ec = e;
                    break;
                }
                case Frame::Kind::ping: {
                    // A control payload is at most 125 bytes by the protocol, which is what
                    // ping_data can hold.
                    auto [e] = co_await dst.async_ping(websocket::ping_data(frame.data), kTuple);
                    ec = e;
                    break;
                }
                case Frame::Kind::pong: {
                    auto [e] = co_await dst.async_pong(websocket::ping_data(frame.data), kTuple);
                    ec = e;
                    break;
                }
            }
            if (ec)
                break;
            // Pings and pongs count as well, because enqueue() numbers them together with the
            // messages.
            ++lane.written;
            lane.sent.cancel();
        }
        finish();
    }

    // Each loop calls this on its way out, so calls after the first must do nothing. Closing the
    // sockets makes pending reads and writes complete with an error; loops asleep in wait() have
    // no socket operation to fail, so their timers are cancelled too.
    void finish() {
        if (done_)
            return;
        done_ = true;
        boost::system::error_code ignored;
        beast::get_lowest_layer(a_).socket().close(ignored);
        beast::get_lowest_layer(b_).socket().close(ignored);
        for (Lane* lane : {&to_a_, &to_b_}) {
            lane->wake.cancel();
            lane->sent.cancel();
        }
    }

    A& a_;
    B& b_;
    Lane to_a_, to_b_;
    bool done_ = false;
};

template <class Service>
asio::awaitable<void> run_bridge(PlainSocket& page, Service& service, asio::any_io_executor ex) {
    Bridge<PlainSocket, Service> bridge(page, service, ex);
    co_await bridge.run();
}

// Checked before the service is contacted, so a malformed request opens no connection there.
bool valid_upgrade(const UpgradeRequest& request) {
    return websocket::is_upgrade(request) &&
           !request[beast::http::field::sec_websocket_key].empty() &&
           request[beast::http::field::sec_websocket_version] == "13";
}

bool ip_literal(const std::string& host) {
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

}  // namespace

// `tls` must stay declared before `socket`: members are destroyed in reverse order, so the stream
// goes before its context. It stays null for a plain connection.
class Upstream {
  public:
    std::shared_ptr<ssl::context> tls;  // outlives the socket that uses it
    std::variant<std::unique_ptr<PlainSocket>, std::unique_ptr<TlsSocket>> socket;
};

// Defined here because the header only declares Upstream, and delete needs the complete type.
void UpstreamDeleter::operator()(Upstream* upstream) const {
    delete upstream;
}

std::string ws_url(std::string_view api_origin) {
    std::string url = std::string(api_origin) + "/harbex/api/v1/ws";
    if (url.starts_with("https://"))
        return "wss://" + url.substr(8);
    if (url.starts_with("http://"))
        return "ws://" + url.substr(7);
    return url;
}

asio::awaitable<Result<UpstreamPtr>> connect_ws(const Context& ctx) {
    const auto& state = *ctx.state;
    std::string url = ws_url(state.config.api_origin);
    // The parsed view points into `url`, which must therefore live as long as `parsed` is used.
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed)
        co_return fail(parsed.error().message());
    bool secure = parsed->scheme() == "wss";
    if (!secure && parsed->scheme() != "ws")
        co_return fail("URL scheme not supported");
    // An IPv6 host comes without its brackets here, as the resolver needs it; the Host header
    // below keeps them.
    std::string host = std::string(parsed->host_address());
    if (host.empty())
        co_return fail("URL has no host");
    std::string port = parsed->has_port() ? std::string(parsed->port()) : (secure ? "443" : "80");
    std::string target = parsed->encoded_path().empty() ? "/" : std::string(parsed->encoded_path());
    if (parsed->has_query())
        target += "?" + std::string(parsed->encoded_query());
    std::string host_header = std::string(parsed->encoded_host_and_port());

    // Without a current session the handshake is sent with no Authorization header, and the
    // service decides.
    std::optional<std::string> bearer;
    if (auto tokens = state.vault.current()) {
        bearer = "Bearer " + tokens->access;
        if (!valid_header_value(*bearer))
            co_return fail("令牌无效");
    }
    if (!valid_header_value(state.user_agent))
        co_return fail("UA 无效");
    // Runs later, during the handshake, so it holds copies. insert() adds a field without
    // replacing one, hence the erase first.
    auto decorate = [bearer, ua = state.user_agent](websocket::request_type& req) {
        req.erase(beast::http::field::user_agent);
        if (bearer)
            req.insert(beast::http::field::authorization, *bearer);
        req.insert(beast::http::field::user_agent, ua);
    };

    auto ex = co_await asio::this_coro::executor;
    tcp::resolver resolver(ex);
    auto [rec, endpoints] = co_await resolver.async_resolve(host, port, kTuple);
    if (rec)
        co_return fail(rec.message());

    UpstreamPtr up(new Upstream);
    boost::system::error_code ec;
    if (!secure) {
        auto ws = std::make_unique<PlainSocket>(ex);
        configure(*ws);
        ws->set_option(websocket::stream_base::decorator(decorate));
        // Tries the resolved addresses in turn until one connects; which one it was does not
        // matter here.
        std::tie(ec, std::ignore) =
            co_await beast::get_lowest_layer(*ws).async_connect(endpoints, kTuple);
        if (!ec)
            std::tie(ec) = co_await ws->async_handshake(host_header, target, kTuple);
        up->socket = std::move(ws);
    } else {
        // A fresh TLS context per channel: the system's roots, SNI, and verification unless
        // the configuration turned certificate checks off.
        up->tls = std::make_shared<ssl::context>(ssl::context::tls_client);
        up->tls->set_default_verify_paths(ec);
        // Failing to load the roots does not stop the attempt; with verification on, the TLS
        // handshake then fails instead.
        ec = {};
        auto ws = std::make_unique<TlsSocket>(ex, *up->tls);
        configure(*ws);
        ws->set_option(websocket::stream_base::decorator(decorate));
        auto& tls_layer = ws->next_layer();
        if (state.config.tls_insecure) {
            tls_layer.set_verify_mode(ssl::verify_none);
        } else {
            tls_layer.set_verify_mode(ssl::verify_peer);
            // verify_peer alone checks the certificate chain; this also ties the certificate to
            // the host asked for.
            tls_layer.set_verify_callback(ssl::host_name_verification(host));
        }
        // SNI carries host names, not addresses, and has to be set before the TLS handshake sends
        // it.
        if (!ip_literal(host))
            SSL_set_tlsext_host_name(tls_layer.native_handle(), host.c_str());
        std::tie(ec, std::ignore) =
            co_await beast::get_lowest_layer(*ws).async_connect(endpoints, kTuple);
        // Each step runs only if the one before succeeded, so `ec` keeps the first error for the
        // check at the end.
        if (!ec)
            std::tie(ec) = co_await tls_layer.async_handshake(ssl::stream_base::client, kTuple);
        if (!ec)
            std::tie(ec) = co_await ws->async_handshake(host_header, target, kTuple);
        up->socket = std::move(ws);
    }
    if (ec)
        co_return fail(ec.message());
    co_return up;
}

asio::awaitable<std::optional<Reply>> api_ws(beast::tcp_stream& stream,
                                             const UpgradeRequest& request, const Context& ctx) {
    if (!valid_upgrade(request))
        co_return text_reply(400, "不是有效的 WebSocket 升级请求");
    auto upstream = co_await connect_ws(ctx);
    if (!upstream) {
        std::fprintf(stderr, "实时通道: %s\n", upstream.error().c_str());
        co_return text_reply(502, "实时通道不可用");
    }
    // Taken before the stream is moved from. After that move no HTTP reply can be written on it,
    // so the remaining paths all answer nullopt.
    auto ex = stream.get_executor();
    PlainSocket page(std::move(stream));
    configure(page);
    auto [ec] = co_await page.async_accept(request, kTuple);
    if (ec)
        co_return std::nullopt;  // the service's channel is dropped with `upstream`
    // The visit picks the Bridge type for a plain or TLS service. The bridge holds references
    // only; `page` and `upstream` stay alive in this suspended coroutine.
    co_await std::visit([&](auto& socket) { return run_bridge(page, *socket, ex); },
                        (*upstream)->socket);
    co_return std::nullopt;
}

}  // namespace harbex_desktop::proxy
