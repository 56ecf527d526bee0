#include "gateway/upstream_lane.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/url/parse.hpp>
#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "core/http_easy.hpp"
#include "gateway/socket_io.hpp"

namespace harbex_desktop::proxy {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr const char* kCancelled = "已取消";
constexpr const char* kTimedOut = "Operation timed out";

// Idle connections each lane keeps, and how long one may wait for reuse: a little less than
// the two minutes after which servers commonly close an idle connection.
constexpr std::size_t kCachedConnections = 32;
// Body buffers kept for the next calls: enough for the calls a lane runs at once, not so many
// that every lane keeps megabytes after one burst of large replies.
constexpr std::size_t kSparePieces = 4;
constexpr auto kIdleLimit = std::chrono::seconds(118);
// The largest piece of a body handed to the owner at once, and the largest head accepted.
constexpr std::size_t kPieceBytes = 256 * 1024;
constexpr std::uint32_t kHeadLimit = 256 * 1024;
constexpr std::size_t kReadBytes = 64 * 1024;
// How often running calls are checked against their deadlines.
constexpr auto kSweepEvery = std::chrono::seconds(1);

// The connection a URL needs and what its Host header says, shared by the calls to one place.
struct Origin {
    bool tls = false;
    std::string host;  // as connected to and verified: no brackets around an IPv6 address
    std::string port;
    std::string key;  // one pool entry per scheme, host and port
    std::string host_header;
};

// Where a URL goes: its origin and the request line's target.
struct Route {
    std::shared_ptr<const Origin> origin;
    std::string target;
};

Result<Route> route_of(const std::string& url, std::string& origin_text) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed)
        return fail("URL using bad/illegal format or missing URL");
    const auto& u = *parsed;
    auto o = std::make_shared<Origin>();
    if (u.scheme() == "https")
        o->tls = true;
    else if (u.scheme() != "http")
        return fail("Protocol \"" + std::string(u.scheme()) + "\" not supported");
    o->host = u.host_address();
    if (o->host.empty())
        return fail("URL using bad/illegal format or missing URL");
    const std::string standard = o->tls ? "443" : "80";
    o->port = u.has_port() && !u.port().empty() ? std::string(u.port()) : standard;
    if (o->port.size() > 5 || std::stoul(o->port) > 65535)  // the grammar allows digits only
        return fail("Port number was not a decimal number between 0 and 65535");
    o->host_header = std::string(u.encoded_host());
    if (o->port != standard)
        o->host_header += ":" + o->port;
    o->key = std::string(o->tls ? "https://" : "http://") + o->host_header;
    Route r{std::move(o), std::string(u.encoded_target())};
    if (r.target.empty())
        r.target = "/";
    origin_text = std::string(u.encoded_origin());
    return r;
}

// RFC 3986's origin-form: "/" then path and query characters, '%' only before two hex digits.
// Boost.URL's parser took some 3 % of a forwarded request's own time for this.
bool is_origin_form(std::string_view text) {
    static constexpr std::string_view kAllowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/?";
    static const auto allowed = [] {
        std::array<bool, 256> table{};
        for (char c : kAllowed)
            table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    const auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    if (text.empty() || text.front() != '/')
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (i + 2 >= text.size() || !hex(text[i + 1]) || !hex(text[i + 2]))
                return false;
            i += 2;
        } else if (!allowed[c]) {
            return false;
        }
    }
    return true;
}

// The request line and header block, as the blocking client would send them: the caller's
// headers in order, Host unless the caller gave one, and the body's length.
std::string head_text(const http::Request& request, const Route& route) {
    const std::string& method = request.method.empty() ? std::string("GET") : request.method;
    std::string out;
    out.reserve(256);
    out += method;
    out += ' ';
    out += route.target;
    out += " HTTP/1.1\r\n";
    if (!http::find_header(request.headers, "host")) {
        out += "Host: ";
        out += route.origin->host_header;
        out += "\r\n";
    }
    for (const auto& h : request.headers) {
        out += h.name;
        out += ": ";
        out += h.value;
        out += "\r\n";
    }
    if (method != "HEAD" && http::easy::has_body(request)) {
        out += "Content-Length: ";
        out += std::to_string(http::easy::body_of(request).size());
        out += "\r\n";
    }
    out += "\r\n";
    return out;
}

std::string failure(std::string_view what, const error_code& ec) {
    return std::string(what) + ": " + ec.message();
}

}  // namespace

using Piece = std::unique_ptr<char[]>;

// One connection to a server, kept between requests.
struct Wire {
    Wire(asio::io_context& io, std::string k) : socket(io), key(std::move(k)) {
        // The buffer reads at most its capacity at a time: a reply's head in one read.
        buffer.reserve(kReadBytes);
    }
    tcp::socket socket;
    std::unique_ptr<ssl::stream<tcp::socket&>> tls;
    beast::flat_buffer buffer;
    std::string key;
    Clock::time_point idle_since;
};

struct UpstreamLane::Impl : std::enable_shared_from_this<Impl> {
    Impl(asio::io_context& context, http::Settings s)
        : io(context), settings(s), sweeper(std::in_place, io) {}

    asio::io_context& io;
    http::Settings settings;
    std::deque<std::unique_ptr<Wire>> idle;  // the most recently used last
    std::vector<Piece> pieces;               // body buffers of calls that ended
    std::optional<ssl::context> tls_context;
    std::optional<asio::steady_timer> sweeper;
    bool sweeping = false;
    bool down = false;
    UpstreamCall::State* first = nullptr;  // the running calls, linked through their states
    // Nearly every call goes to the same place: its origin is parsed once, and of each URL
    // only the path and query are read.
    std::string last_origin_text;
    std::shared_ptr<const Origin> last_origin;

    Result<Route> route(const std::string& url) {
        const std::size_t n = last_origin_text.size();
        if (last_origin && url.size() > n && url[n] == '/' && url.starts_with(last_origin_text)) {
            // What the whole URL's parse would accept there, but for a fragment.
            const std::string_view rest = std::string_view(url).substr(n);
            if (is_origin_form(rest))
                return Route{last_origin, std::string(rest)};
        }
        std::string text;
        auto r = route_of(url, text);
        if (r) {
            last_origin_text = std::move(text);
            last_origin = r->origin;
        }
        return r;
    }

    std::unique_ptr<Wire> take(const std::string& key) {
        const auto now = Clock::now();
        for (auto it = idle.end(); it != idle.begin();) {
            --it;
            if (now - (*it)->idle_since > kIdleLimit) {
                // Everything before it waited even longer.
                idle.erase(idle.begin(), it + 1);
                return nullptr;
            }
            if ((*it)->key == key) {
                std::unique_ptr<Wire> wire = std::move(*it);
                idle.erase(it);
                return wire;
            }
        }
        return nullptr;
    }

    // Servers close a connection that stayed idle past their keep-alive limit, so when one
    // kept here turned out closed, those to the same place kept idle even longer are closed
    // too: sending on each of them in turn would only fail again.
    void drop_idle_before(const std::string& key, Clock::time_point since) {
        std::erase_if(idle, [&](const std::unique_ptr<Wire>& w) {
            return w->key == key && w->idle_since <= since;
        });
    }

    void give_back(std::unique_ptr<Wire> wire) {
        if (down)
            return;
        // A connection that carried a large body kept its larger buffer: it waits with the
        // usual one.
        if (wire->buffer.capacity() > kReadBytes && wire->buffer.size() == 0) {
            wire->buffer.shrink_to_fit();
            wire->buffer.reserve(kReadBytes);
        }
        if (idle.size() >= kCachedConnections)
            idle.pop_front();
        wire->idle_since = Clock::now();
        idle.push_back(std::move(wire));
    }

    ssl::context& tls() {
        if (!tls_context) {
            tls_context.emplace(ssl::context::tls_client);
            error_code ignored;
            tls_context->set_default_verify_paths(ignored);
            tls_context->set_verify_mode(settings.verify_tls ? ssl::verify_peer : ssl::verify_none);
        }
        return *tls_context;
    }

    Piece take_piece() {
        if (pieces.empty())
            return Piece(new char[kPieceBytes]);
        Piece p = std::move(pieces.back());
        pieces.pop_back();
        return p;
    }

    void give_back(Piece p) {
        if (pieces.size() < kSparePieces)
            pieces.push_back(std::move(p));
    }

    void enlist(UpstreamCall::State& s);
    void delist(UpstreamCall::State& s);
    void arm_sweep();
    void sweep();

    void shutdown() {
        down = true;
        idle.clear();
        sweeper.reset();
    }
};

struct UpstreamCall::State {
    enum class Phase { send, body, done };

    State(std::shared_ptr<UpstreamLane::Impl> l, LaneTransfer& o, http::Request r, Route route)
        : lane(std::move(l)), owner(o), request(std::move(r)), route(std::move(route)) {}

    std::shared_ptr<UpstreamLane::Impl> lane;
    LaneTransfer& owner;
    http::Request request;
    Route route;
    std::string head;  // the request's header block
    Phase phase = Phase::send;
    std::unique_ptr<Wire> wire;
    // The body's bytes on their way to the owner. The call keeps them until it goes, since
    // the owner may still be reading the last piece after the connection went back to the
    // lane for the next request.
    Piece piece;
    bool reused = false;
    std::optional<bhttp::response_parser<bhttp::buffer_body>> parser;
    http::ResponseHead reply;
    std::optional<tcp::resolver> resolver;
    Clock::time_point deadline;          // the one that applies now
    Clock::time_point request_deadline;  // the whole request's
    bool timed_out = false;
    bool cut_short = false;  // the request's body was not all sent
    bool listed = false;
    State* prev = nullptr;
    State* next = nullptr;

    asio::io_context& io() { return lane->io; }
    const Origin& origin() const { return *route.origin; }

    // The watch found the deadline passed: whatever the call waits on ends at once.
    void expire() {
        timed_out = true;
        if (resolver)
            resolver->cancel();
        if (wire) {
            error_code ignored;
            wire->socket.close(ignored);
        }
    }

    std::string error_text(std::string_view what, const error_code& ec) const {
        return timed_out ? std::string(kTimedOut) : failure(what, ec);
    }

    void finish(Result<http::ResponseHead> outcome) {
        phase = Phase::done;
        lane->delist(*this);
        const bool reusable = outcome && wire && parser && parser->is_done() &&
                              parser->keep_alive() && wire->buffer.size() == 0 && !timed_out &&
                              !cut_short;
        if (reusable)
            lane->give_back(std::move(wire));
        wire.reset();
        parser.reset();
        owner.on_done(std::move(outcome));
    }

    void new_parser() {
        parser.emplace();
        parser->header_limit(kHeadLimit);
        parser->body_limit(boost::none);
        if (request.method == "HEAD")
            parser->skip(true);
    }

    asio::awaitable<std::optional<std::string>> connect() {
        deadline = std::min(Clock::now() + lane->settings.connect_timeout, request_deadline);
        const auto port = static_cast<std::uint16_t>(std::stoul(origin().port));  // checked
        std::vector<tcp::endpoint> endpoints;
        error_code not_address;
        auto address = asio::ip::make_address(origin().host, not_address);
        const bool named = static_cast<bool>(not_address);
        if (!named) {
            endpoints.emplace_back(address, port);
        } else {
            resolver.emplace(io());
            auto [ec, found] =
                co_await resolver->async_resolve(origin().host, origin().port, kTuple);
            resolver.reset();
            if (timed_out)
                co_return kTimedOut;
            if (ec)
                co_return "Could not resolve host: " + origin().host;
            for (const auto& entry : found)
                endpoints.push_back(entry.endpoint());
        }
        wire = std::make_unique<Wire>(io(), origin().key);
        auto [ec, reached] = co_await asio::async_connect(wire->socket, endpoints, kTuple);
        if (ec || timed_out)
            co_return error_text("Failed to connect to " + origin().host + " port " + origin().port,
                                 ec);
        error_code ignored;
        wire->socket.set_option(tcp::no_delay(true), ignored);
        if (origin().tls) {
            wire->tls = std::make_unique<ssl::stream<tcp::socket&>>(wire->socket, lane->tls());
            if (named)  // an address has no name to announce
                SSL_set_tlsext_host_name(wire->tls->native_handle(), origin().host.c_str());
            if (lane->settings.verify_tls)
                wire->tls->set_verify_callback(ssl::host_name_verification(origin().host));
            auto [hec] = co_await wire->tls->async_handshake(ssl::stream_base::client, kTuple);
            if (hec || timed_out)
                co_return error_text("TLS connect error", hec);
        } else {
            // Plain connections are read and written directly, waiting only when the socket
            // is not ready: no extra trip through the event loop per operation.
            wire->socket.non_blocking(true, ignored);
        }
        deadline = request_deadline;
        co_return std::nullopt;
    }

    struct Sent {
        error_code ec;
        bool answered = false;  // the server answered before it took the whole body
    };

    asio::awaitable<Sent> write_request() {
        const std::string_view body =
            request.method == "HEAD" ? std::string_view() : http::easy::body_of(request);
        const std::size_t body_bytes = body.size();
        if (wire->tls) {
            std::array<asio::const_buffer, 2> all{asio::buffer(head),
                                                  asio::buffer(body.data(), body_bytes)};
            auto [ec, n] = co_await asio::async_write(*wire->tls, all, kTuple);
            co_return Sent{ec, false};
        }
        std::size_t sent = 0;
        const std::size_t total = head.size() + body_bytes;
        while (sent < total) {
            std::array<asio::const_buffer, 2> rest;
            if (sent < head.size()) {
                rest = {asio::buffer(head.data() + sent, head.size() - sent),
                        asio::buffer(body.data(), body_bytes)};
            } else {
                const std::size_t at = sent - head.size();
                rest = {asio::buffer(body.data() + at, body_bytes - at), asio::const_buffer()};
            }
            error_code ec;
            sent += wire->socket.write_some(rest, ec);
            if (would_block(ec)) {
                // While the server takes no more of the body it may be answering already, and
                // then it may never read the rest.
                auto [order, wec, rec] =
                    co_await asio::experimental::make_parallel_group(
                        wire->socket.async_wait(tcp::socket::wait_write, asio::deferred),
                        wire->socket.async_wait(tcp::socket::wait_read, asio::deferred))
                        .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
                if (order[0] == 1)
                    co_return Sent{rec, !rec};
                if (wec)
                    co_return Sent{wec, false};
            } else if (ec) {
                co_return Sent{ec, false};
            }
        }
        co_return Sent{};
    }

    // Parses what the plain connection has buffered and reads on without waiting, until the
    // head is in (`head_only`), the message is done or the piece is full (need_buffer).
    // would_block: nothing more to read now.
    error_code feed(bool head_only) {
        beast::flat_buffer& buffer = wire->buffer;
        error_code ec;
        for (;;) {
            if (buffer.size() > 0) {
                ec = {};
                const std::size_t used = parser->put(buffer.data(), ec);
                buffer.consume(used);
                if (ec && ec != bhttp::error::need_more)
                    return ec;
                if (parser->is_done() || (head_only && parser->is_header_done()))
                    return {};
                if (!ec && buffer.size() > 0)
                    continue;  // one element parsed, more are buffered
            }
            const std::size_t room = std::max(kReadBytes, buffer.capacity() - buffer.size());
            const std::size_t n = wire->socket.read_some(buffer.prepare(room), ec);
            buffer.commit(n);
            if (ec == asio::error::eof) {
                if (!parser->got_some())
                    return bhttp::error::end_of_stream;
                ec = {};
                parser->put_eof(ec);  // the end of a body that runs to the close, or a cut one
                return ec;
            }
            if (ec)
                return ec;
        }
    }

    // Until the head is in; interim 1xx heads are skipped.
    asio::awaitable<error_code> read_head() {
        for (;;) {
            error_code ec;
            if (wire->tls) {
                std::tie(ec, std::ignore) =
                    co_await bhttp::async_read_header(*wire->tls, wire->buffer, *parser, kTuple);
            } else {
                // Right after the request the reply cannot be there yet: the first bytes are
                // waited for and read in one operation, unless a head came along with an
                // interim one. A wait alone would re-arm the descriptor's events each time.
                if (wire->buffer.size() == 0) {
                    const std::size_t room =
                        std::max(kReadBytes, wire->buffer.capacity() - wire->buffer.size());
                    auto [rec, n] =
                        co_await wire->socket.async_read_some(wire->buffer.prepare(room), kTuple);
                    wire->buffer.commit(n);
                    // The end of the stream is for the parser to judge, as when read below.
                    if (rec && rec != asio::error::eof)
                        co_return rec;
                }
                for (;;) {
                    ec = feed(true);
                    if (!would_block(ec))
                        break;
                    auto [rec] = co_await wire->socket.async_wait(tcp::socket::wait_read, kTuple);
                    if (rec)
                        co_return rec;
                }
            }
            if (ec)
                co_return ec;
            const unsigned status = parser->get().result_int();
            if (status < 100 || status >= 200 || status == 101)
                co_return error_code{};
            new_parser();
        }
    }

    // One attempt on one connection: connect (unless one kept idle may be and is reused),
    // send, read the head.
    asio::awaitable<std::optional<std::string>> attempt(bool may_reuse) {
        if (!wire) {
            wire = may_reuse ? lane->take(origin().key) : nullptr;
            reused = wire != nullptr;
            if (!wire) {
                if (auto failed = co_await connect())
                    co_return failed;
            }
        }
        new_parser();
        const Sent sent = co_await write_request();
        // A server may answer a body it refuses before reading it. The connection is then not
        // kept, the request having been cut.
        cut_short = sent.answered || sent.ec;
        if (sent.ec) {
            // It may have closed too: its answer can be here already.
            if (wire->tls || feed(true) || !parser->is_header_done())
                co_return error_text("Failure when sending data to the peer", sent.ec);
        } else if (auto ec = co_await read_head()) {
            if (ec == bhttp::error::end_of_stream && !timed_out)
                co_return "Empty reply from server";
            co_return error_text("Failure when receiving data from the peer", ec);
        }
        co_return std::nullopt;
    }

    // A connection kept idle may have been closed by the server meanwhile: when it fails
    // before any byte of a reply came, the request goes once more, on a new connection (not
    // on another kept one, which the server is as likely to have closed).
    asio::awaitable<std::optional<std::string>> exchange() {
        auto failed = co_await attempt(true);
        if (failed && reused && !timed_out && parser && !parser->got_some()) {
            lane->drop_idle_before(origin().key, wire->idle_since);
            wire.reset();
            failed = co_await attempt(false);
        }
        co_return failed;
    }

    asio::awaitable<void> start() {
        request_deadline = Clock::now() + lane->settings.request_timeout;
        deadline = request_deadline;
        lane->enlist(*this);
        if (auto failed = co_await exchange()) {
            finish(fail(*failed));
            co_return;
        }
        const auto& got = parser->get();
        reply.status = static_cast<int>(got.result_int());
        reply.headers.reserve(16);
        for (const auto& field : got)
            reply.headers.push_back({std::string(field.name_string()), std::string(field.value())});
        phase = Phase::body;
        if (!owner.on_head(reply)) {
            finish(fail(kCancelled));
            co_return;
        }
        if (parser->is_done())
            finish(std::move(reply));
    }

    // Reads what the server has sent, up to one piece, and hands it on.
    asio::awaitable<void> read_piece() {
        auto& body = parser->get().body();
        if (!piece)
            piece = lane->take_piece();
        char* piece_bytes = piece.get();
        body.data = piece_bytes;
        body.size = kPieceBytes;
        error_code ec;
        if (wire->tls) {
            std::tie(ec, std::ignore) =
                co_await bhttp::async_read_some(*wire->tls, wire->buffer, *parser, kTuple);
        } else {
            // A large body is read in pieces as large as the owner gets them.
            if (wire->buffer.capacity() < kPieceBytes &&
                parser->content_length().value_or(kPieceBytes) > kReadBytes)
                wire->buffer.reserve(kPieceBytes);
            for (;;) {
                ec = feed(false);
                if (!would_block(ec))
                    break;
                if (body.size < kPieceBytes) {
                    ec = {};  // hand on what came; the rest is read next time
                    break;
                }
                auto [wec] = co_await wire->socket.async_wait(tcp::socket::wait_read, kTuple);
                if (wec) {
                    ec = wec;
                    break;
                }
            }
        }
        if (ec == bhttp::error::need_buffer)
            ec = {};
        const std::size_t n = kPieceBytes - body.size;
        if (n > 0 && !owner.on_chunk(std::string_view(piece_bytes, n))) {
            finish(fail(kCancelled));
            co_return;
        }
        if (ec) {
            finish(fail(ec == bhttp::error::partial_message && !timed_out
                            ? std::string("transfer closed with outstanding read data remaining")
                            : error_text("Failure when receiving data from the peer", ec)));
        } else if (parser->is_done()) {
            finish(std::move(reply));
        }
    }
};

void UpstreamLane::Impl::enlist(UpstreamCall::State& s) {
    if (s.listed)
        return;
    s.listed = true;
    s.prev = nullptr;
    s.next = first;
    if (first)
        first->prev = &s;
    first = &s;
    arm_sweep();
}

void UpstreamLane::Impl::delist(UpstreamCall::State& s) {
    if (!s.listed)
        return;
    s.listed = false;
    (s.prev ? s.prev->next : first) = s.next;
    if (s.next)
        s.next->prev = s.prev;
    s.prev = s.next = nullptr;
}

// One timer for all of a lane's calls, running only while there are calls.
void UpstreamLane::Impl::arm_sweep() {
    if (sweeping || down || !sweeper)
        return;
    sweeping = true;
    sweeper->expires_after(kSweepEvery);
    sweeper->async_wait([self = shared_from_this()](error_code ec) {
        self->sweeping = false;
        if (!ec && !self->down)
            self->sweep();
    });
}

void UpstreamLane::Impl::sweep() {
    const auto now = Clock::now();
    for (UpstreamCall::State* s = first; s; s = s->next)
        if (now >= s->deadline)
            s->expire();
    if (first)
        arm_sweep();
}

UpstreamCall::UpstreamCall(std::unique_ptr<State> state) : state_(std::move(state)) {}

UpstreamCall::~UpstreamCall() {
    if (!state_)
        return;
    state_->lane->delist(*state_);
    if (state_->piece)
        state_->lane->give_back(std::move(state_->piece));
}

namespace {

asio::awaitable<void> nothing_more() {
    co_return;
}

}  // namespace

// Not a coroutine itself: the step's own coroutine is handed on, one frame fewer per step.
asio::awaitable<void> UpstreamCall::advance() {
    State& s = *state_;
    switch (s.phase) {
        case State::Phase::send:
            return s.start();
        case State::Phase::body:
            return s.read_piece();
        case State::Phase::done:
            break;
    }
    return nothing_more();
}

UpstreamLane::UpstreamLane(asio::io_context& io, http::Settings settings)
    : impl_(std::make_shared<Impl>(io, settings)) {}

UpstreamLane::~UpstreamLane() {
    impl_->shutdown();
}

Result<std::unique_ptr<UpstreamCall>> UpstreamLane::start(http::Request request,
                                                          LaneTransfer& owner) {
    if (impl_->down)
        return fail("gateway stopping");
    if (auto checked = http::easy::check_request(request); !checked)
        return fail(checked.error());
    auto route = impl_->route(request.url);
    if (!route)
        return fail(route.error());
    auto state =
        std::make_unique<UpstreamCall::State>(impl_, owner, std::move(request), std::move(*route));
    state->head = head_text(state->request, state->route);
    return std::make_unique<UpstreamCall>(std::move(state));
}

void UpstreamLane::shutdown() {
    impl_->shutdown();
}

}  // namespace harbex_desktop::proxy
