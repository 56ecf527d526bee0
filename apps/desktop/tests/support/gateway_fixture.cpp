/*
 * Runs a real gateway inside the test process and speaks HTTP/1.1 to it over plain blocking
 * sockets. The harness builds a config, an HTTP client and a ShellState, binds one listener for
 * the app and one for documents, and hands them to the gateway. A test's HttpRequest goes through
 * build() onto a fresh connection, and the parsed answer comes back through to_reply().
 * GatewayHarness::send reads a whole reply at once, StreamingReply keeps its connection and parser
 * between calls, and raw_exchange skips the HTTP library altogether.
 */
#include "support/gateway_fixture.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fstream>
#include <stdexcept>

#include "core/http_client.hpp"
#include "core/identity.hpp"
#include "gateway/launch_secret.hpp"
#include "gateway/proxy.hpp"
#include "shell/embedded_web.hpp"

namespace harbex_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using namespace harbex_desktop;

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return beast::iequals(a, b);
}

// A connected socket whose reads give up after 30 s, so a broken gateway fails a test
// instead of hanging it.
tcp::socket connect_to(asio::io_context& io, std::uint16_t port,
                       const std::string& address = "127.0.0.1") {
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address(address), port));
    timeval tv{30, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return socket;
}

// The harness defaults go in first and the test's own headers after them. insert() adds a field
// rather than replacing one, so a test that names Host or Cookie while the defaults are on sends
// both lines; clearing own_host or secret leaves just its own.
bhttp::request<bhttp::string_body> build(const HttpRequest& r, const GatewayHarness* gateway) {
    bhttp::request<bhttp::string_body> req;
    req.method_string(r.method);
    req.target(r.target);
    req.version(11);
    if (gateway && r.own_host)
        req.insert(bhttp::field::host, r.documents ? gateway->document_host() : gateway->host());
    if (gateway && r.secret)
        req.insert(bhttp::field::cookie, gateway->cookie());
    for (const auto& h : r.headers)
        req.insert(h.name, h.value);
    // prepare_payload() derives Content-Length from the body and overwrites one given in the
    // headers. An empty POST or PUT still gets "Content-Length: 0", while other methods without a
    // body go out with their headers untouched.
    req.body() = r.body;
    if (!r.body.empty() || r.method == "POST" || r.method == "PUT")
        req.prepare_payload();
    return req;
}

// Copies status and headers but not the body, because this also serves StreamingReply, whose body
// type is just a pointer to the caller's memory. send() fills in the body itself.
template <class Body>
HttpReply to_reply(const bhttp::response<Body>& res) {
    HttpReply out;
    out.status = static_cast<int>(res.result_int());
    for (const auto& f : res)
        out.headers.push_back({std::string(f.name_string()), std::string(f.value())});
    return out;
}

}  // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (same_name(h.name, name))
            return h.value;
    }
    return std::nullopt;
}

// Counts repeated header lines, which header() cannot reveal since it stops at the first match.
std::size_t HttpReply::count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& h : headers)
        n += same_name(h.name, name) ? 1 : 0;
    return n;
}

// Port 0 lets the kernel choose, and getsockname() reads the choice back in network byte order.
// The listener is returned still bound, so no other process can take the port before the gateway
// uses it.
std::pair<platform::Listener, std::uint16_t> free_listener(const std::string& address) {
    auto bound = platform::Listener::bind(address, 0);
    if (!bound)
        throw std::runtime_error(bound.error());
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(bound->fd(), reinterpret_cast<sockaddr*>(&addr), &len);
    return {std::move(*bound), ntohs(addr.sin_port)};
}

std::uint64_t resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel reports this line in kB: for "VmRSS:    2048 kB", substr(6) drops the label,
        // stoull skips the blanks and stops at the unit, and the result is 2048 * 1024 = 2097152.
        // Without such a line the function answers 0.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// Each step that can fail throws with its own error text, so a constructed harness has a started
// gateway. The ports must be known before the options are filled in, which is why both listeners
// are bound first and moved into the gateway afterwards.
GatewayHarness::GatewayHarness(GatewaySetup setup) {
    config::Config c;
    c.api_origin = setup.api_origin;
    c.web_dev = setup.web_dev;
    c.app_name = "Harbex";
    c.service_code = "local";
    c.bundle_id = setup.bundle_id;
    c.tls_insecure = setup.tls_insecure;
    auto client = http::Client::create(
        {.verify_tls = !setup.tls_insecure, .refresh_timeout = setup.refresh_timeout});
    if (!client)
        throw std::runtime_error(client.error());
    std::string ua = identity::user_agent(identity::kCurrent, c.app_name, c.service_code);
    state_ = std::make_shared<state::ShellState>(c, *client, setup.tokens, ua, "dv_test0001",
                                                 "test-host", setup.web_root);
    auto [listener, port] = free_listener();
    port_ = port;
    // Two harnesses alive at once hold different ports, so their secrets differ too.
    secret_ = "gateway-test-secret-" + std::to_string(port);
    proxy::Options options;
    options.port = port;
    options.secret = secret_;
    auto [documents, document_port] = free_listener(std::string(proxy::kDocumentAddress));
    document_port_ = document_port;
    options.documents = std::move(documents);
    options.document_address = std::string(proxy::kDocumentAddress);
    options.document_port = document_port;
    options.io_threads = 2;
    options.transfer_workers = 8;
    if (setup.embedded_web)
        options.web_files = std::make_unique<window::EmbeddedWebFiles>();
    // The gateway shares state_ with the harness, so what a test changes through state() is the
    // same object the gateway was given.
    auto started = proxy::Gateway::start(std::move(listener), state_, std::move(options));
    if (!started)
        throw std::runtime_error(started.error());
    gateway_ = std::move(*started);
}

// Members are destroyed in reverse order, so gateway_ goes before the harness drops its reference
// to state_.
GatewayHarness::~GatewayHarness() = default;

std::string GatewayHarness::cookie() const {
    return std::string(proxy::kSecretCookie) + "=" + secret_;
}

// Opens one connection per request, so nothing carries over from one call to the next.
HttpReply GatewayHarness::send(const HttpRequest& request) const {
    asio::io_context io;
    tcp::socket socket = request.documents
                             ? connect_to(io, document_port_, std::string(proxy::kDocumentAddress))
                             : connect_to(io, port_);
    auto req = build(request, this);
    // The gateway may answer and close before it has read the whole body (413): the reply
    // is still there to read.
    boost::system::error_code ignored;
    bhttp::write(socket, req, ignored);
    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::string_body> parser;
    // Beast limits a response body to 8 MB by default, which would turn a larger reply into a
    // parse error.
    parser.body_limit(boost::none);
    // A HEAD reply may announce a Content-Length with no bytes behind it; without skip() the
    // parser would wait for them.
    parser.skip(request.method == "HEAD");
    // This overload throws, so a connection that ends without a full reply surfaces as an
    // exception in the test.
    bhttp::read(socket, buffer, parser);
    HttpReply reply = to_reply(parser.get());
    reply.body = parser.get().body();
    return reply;
}

HttpReply GatewayHarness::get(const std::string& target) const {
    HttpRequest r;
    r.target = target;
    return send(r);
}

HttpReply GatewayHarness::get_document(const std::string& target) const {
    HttpRequest r;
    r.target = target;
    r.documents = true;
    return send(r);
}

// Reads until the first read error, and the peer's ordinary close counts as one. A request that
// leaves the connection alive therefore keeps the call waiting until the other side ends it.
std::string raw_exchange(std::uint16_t port, const std::string& bytes, const std::string& address) {
    asio::io_context io;
    tcp::socket socket = connect_to(io, port, address);
    asio::write(socket, asio::buffer(bytes));
    std::string out;
    boost::system::error_code ec;
    char buffer[4096];
    for (;;) {
        std::size_t n = socket.read_some(asio::buffer(buffer), ec);
        out.append(buffer, n);
        if (ec)
            break;
    }
    return out;
}

struct StreamingReply::Impl {
    // Declared before the socket because the socket is built on it and must be destroyed first.
    asio::io_context io;
    tcp::socket socket{io};
    beast::flat_buffer buffer;
    // buffer_body writes into memory supplied for each read, so the parser holds no body of its
    // own and very large replies stay cheap.
    bhttp::response_parser<bhttp::buffer_body> parser;
    HttpReply head;
    std::string body;
    bool failed = false;

    // One read into `piece`; answers the bytes it gave, or nothing at the end or on failure.
    std::optional<std::size_t> read_piece(char* piece, std::size_t size) {
        if (parser.is_done() || failed)
            return std::nullopt;
        // The parser lowers body().size as it fills the piece, so it tells the room left: 65536
        // offered and 61440 left means 4096 bytes arrived.
        parser.get().body().data = piece;
        parser.get().body().size = size;
        // read_some returns as soon as the parser made progress, so the bytes that have
        // arrived are seen without waiting for a full buffer.
        while (parser.get().body().size == size && !parser.is_done()) {
            boost::system::error_code ec;
            bhttp::read_some(socket, buffer, parser, ec);
            // The piece is full and the parser wants more room. That is a normal stop, not a
            // failure.
            if (ec == bhttp::error::need_buffer)
                break;
            if (ec) {
                failed = true;
                break;
            }
        }
        std::size_t got = size - parser.get().body().size;
        // Bytes that came in just before a failure are still handed out; the failure ends the next
        // call through the check at the top.
        if (got == 0 && (failed || parser.is_done()))
            return std::nullopt;
        return got;
    }
};

StreamingReply::StreamingReply(std::uint16_t port, const HttpRequest& request,
                               const GatewayHarness& gateway)
    : impl_(std::make_unique<Impl>()) {
    // The document address is used only when the request asks for documents and the port is the
    // document listener's. build() looks at request.documents alone when it picks the Host, so a
    // test can send the document Host to the app's port.
    impl_->socket =
        request.documents && port == gateway.document_port()
            ? connect_to(impl_->io, port, std::string(harbex_desktop::proxy::kDocumentAddress))
            : connect_to(impl_->io, port);
    auto req = build(request, &gateway);
    bhttp::write(impl_->socket, req);
    impl_->parser.body_limit(boost::none);
    // Stops after the header. Body bytes that came along with it stay in impl_->buffer for
    // read_piece().
    bhttp::read_header(impl_->socket, impl_->buffer, impl_->parser);
    impl_->head = to_reply(impl_->parser.get());
}

StreamingReply::~StreamingReply() = default;

const HttpReply& StreamingReply::head() const {
    return impl_->head;
}

// The count is a total since the reply began, not an increment: with 70000 bytes already read,
// asking for 60000 returns at once. The result may run past the count by part of a piece, and the
// reference shows the same string growing on later calls.
const std::string& StreamingReply::read_at_least(std::size_t count) {
    char piece[64 * 1024];
    while (impl_->body.size() < count) {
        auto n = impl_->read_piece(piece, sizeof piece);
        if (!n)
            break;
        impl_->body.append(piece, *n);
    }
    return impl_->body;
}

bool StreamingReply::read_all() {
    // The largest size_t is never reached, so the loop ends only when read_piece() has nothing
    // more.
    read_at_least(static_cast<std::size_t>(-1));
    return impl_->parser.is_done() && !impl_->failed;
}

// Offsets start at 0 where this call starts, so body bytes already taken by read_at_least() are
// not counted.
std::pair<std::uint64_t, bool> StreamingReply::drain(
    const std::function<std::string(std::uint64_t, std::size_t)>& expected,
    const std::function<void(std::uint64_t)>& probe) {
    char piece[16 * 1024];
    std::uint64_t total = 0, next_probe = 0;
    bool same = true;
    while (auto n = impl_->read_piece(piece, sizeof piece)) {
        // After the first mismatch expected() is no longer called, but reading goes on so that the
        // byte count is still complete.
        if (same && expected(total, *n) != std::string_view(piece, *n))
            same = false;
        total += *n;
        // The first piece always triggers a probe, then one follows after at least 8 MiB more:
        // after 16384 bytes the next is due at 8404992. An empty body triggers none.
        if (total >= next_probe) {
            probe(total);
            next_probe = total + 8 * 1024 * 1024;
        }
    }
    return {total, same && impl_->parser.is_done() && !impl_->failed};
}

}  // namespace harbex_test
