/*
 * Serves scripted HTTP/1.1 replies, over TLS if asked, from one background thread that runs an
 * io_context with a coroutine per connection. Each request is parsed, logged and matched to a
 * route by resolve(), and reply() then writes the answer and acts out the scripted fault. Test
 * threads share the routes, the log and the counters with that thread under one mutex, and a
 * condition variable wakes those that wait for a count. Sockets and stall timers belong to the
 * fixture thread, so calls that close or release them post the work there.
 */
#include "support/http_fixture.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <list>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/text.hpp"

namespace harbex_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
namespace text = harbex_desktop::text;

namespace {

// Lets a scripted header win: the defaults for type, length, framing and connection are added only
// when this finds none.
bool has_header(const FixtureHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const FixtureHeader& h) { return text::ascii_iequal(h.name, name); });
}

// A request body that keeps a bounded prefix and counts the rest, so large uploads can be
// checked without holding them.
struct LogBody {
    // The limit starts at 0, which would keep no data, so serve() sets it once the header is read
    // and before the body is.
    struct value_type {
        std::string data;
        std::uint64_t size = 0;
        std::uint64_t limit = 0;
    };

    class reader {
      public:
        // Holds a reference to the message's own body value, so a limit set after the reader was
        // built still applies.
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
        void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
            std::size_t n = 0;
            for (auto b : beast::buffers_range_ref(buffers)) {
                const char* p = static_cast<const char*>(b.data());
                if (body_.data.size() < body_.limit) {
                    // With a limit of 4 and the pieces "abc" and "def", the second piece has room
                    // for 1 byte: data ends as "abcd" while size reaches 6.
                    auto room = static_cast<std::size_t>(body_.limit - body_.data.size());
                    body_.data.append(p, std::min(room, b.size()));
                }
                n += b.size();
            }
            body_.size += n;
            ec = {};
            // The dropped bytes must be reported as consumed too, or the parser would take them
            // for unread input.
            return n;
        }
        void finish(beast::error_code& ec) { ec = {}; }

      private:
        value_type& body_;
    };
};

struct Certificate {
    std::string cert_pem;
    std::string key_pem;
};

// The pointer leads into the BIO's own memory and has no terminating zero, so the text is copied
// by length and the BIO may be freed afterwards.
std::string bio_text(BIO* bio) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(len));
}

void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject because it signs itself. The "hash" and
    // "keyid" values are worked out from it through this context.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("test certificate: bad extension");
    // X509_add_ext() stores a copy, so the extension made here is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A fresh self-signed P-256 certificate for the loopback address.
Certificate make_certificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        throw std::runtime_error("test certificate: key generation failed");
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    // The shift leaves 31 bits, so the serial fits a long and is not negative: 4294967295 becomes
    // 2147483647.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::random_device{}() >> 1));
    // Validity begins an hour in the past, so a small clock difference does not make the new
    // certificate "not yet valid". It ends after seven days.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Equal issuer and subject names mark the certificate as self-signed, so a client can take it
    // as its own trust root.
    X509_set_issuer_name(cert, name);
    add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
    // The order matters: the public key must already be set for the hash, and the authority
    // identifier on the next line is read back from this extension.
    add_extension(cert, NID_subject_key_identifier, "hash");
    add_extension(cert, NID_authority_key_identifier, "keyid:always");
    // url() names the server by address, and clients match an address against an IP entry here
    // rather than against a DNS name.
    add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(cert, NID_ext_key_usage, "serverAuth");
    // Signing comes last because the signature covers the fields and extensions above; a later
    // change would invalidate it.
    if (X509_sign(cert, key, EVP_sha256()) == 0)
        throw std::runtime_error("test certificate: sign");

    Certificate out;
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    out.cert_pem = bio_text(bio);
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    // No cipher and no password, so the TLS context can load the key without a callback.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    out.key_pem = bio_text(bio);
    BIO_free(bio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

// The most payload written at once from a streamed or plain body. Scripted chunks are not cut to
// this size.
constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

// Each byte depends only on its absolute position, so a receiver can check a body in pieces of
// other sizes than it was sent in.
std::string pattern(std::uint64_t offset, std::size_t length) {
    // A period that is not a power of two, so shifted or repeated pieces never line up.
    static constexpr std::string_view alphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_!";
    constexpr std::uint64_t period = 251;
    std::string out(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        std::uint64_t n = (offset + i) % period;
        // Position 0 gives index 0, "a", and position 1 gives index 7, "h". Position 251 starts
        // the second period, whose added 1 gives "b" instead of "a", so neighbouring periods
        // differ.
        out[i] = alphabet[(n * 7 + (offset + i) / period) % alphabet.size()];
    }
    return out;
}

namespace {

Reply typed(int status, std::string body, FixtureHeaders headers, const char* type) {
    Reply r;
    r.status = status;
    r.headers = std::move(headers);
    if (!has_header(r.headers, "Content-Type"))
        r.headers.push_back({"Content-Type", type});
    r.body = std::move(body);
    return r;
}

}  // namespace

std::string gzip(std::string_view text) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead
    // of its own.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the worst-case size for these settings, so the single Z_FINISH call
    // below has room to complete; the string is then cut to what was written.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Reply Reply::text(int status, std::string body, FixtureHeaders headers) {
    return typed(status, std::move(body), std::move(headers), "text/plain; charset=utf-8");
}

Reply Reply::json(int status, std::string body, FixtureHeaders headers) {
    return typed(status, std::move(body), std::move(headers), "application/json");
}

// Each element goes out as one HTTP chunk, unless a mid-body fault falls inside it and splits it
// in two. Empty elements are not written.
Reply Reply::chunked_body(int status, std::vector<std::string> chunks, FixtureHeaders headers) {
    Reply r;
    r.status = status;
    r.headers = std::move(headers);
    r.chunked = true;
    r.chunks = std::move(chunks);
    return r;
}

// Only the size is stored. The bytes come from pattern() while the reply is written, so a huge
// body costs no memory here.
Reply Reply::streamed(int status, std::uint64_t size, FixtureHeaders headers) {
    Reply r;
    r.status = status;
    r.headers = std::move(headers);
    r.streamed_size = size;
    return r;
}

// The offset counts body bytes before chunk framing, and only the mid-body faults look at it.
Reply Reply::failing(Fault fault, std::uint64_t offset) {
    Reply r;
    r.fault = fault;
    r.fault_offset = offset;
    return r;
}

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    for (const auto& h : headers)
        if (text::ascii_iequal(h.name, name))
            return h.value;
    return std::nullopt;
}

struct HttpFixture::Impl {
    // A route has either a handler or at least one reply. resolve() relies on that when it indexes
    // replies without a check.
    struct Route {
        std::string method;
        // May include a query, in which case it is compared with the whole request target.
        std::string path;
        std::vector<Reply> replies;
        // Index of the reply to give next; it stops at the last one.
        std::size_t next = 0;
        Handler handler;
    };

    Options options;
    Certificate certificate;
    // Empty for plain HTTP. connection() and url() both decide by it.
    std::optional<ssl::context> tls;
    std::uint16_t port = 0;

    // Guards the members from here to idle. It is mutable so that the const getters can lock it.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::list<Route> routes;
    Handler fallback;
    std::vector<ReceivedRequest> log;
    std::uint64_t connections = 0;
    std::size_t stalled = 0;
    std::size_t idle = 0;  // the size of idle_sockets, for threads other than the fixture's

    // Touched on the fixture thread only.
    std::set<asio::steady_timer*> stall_timers;
    std::set<tcp::socket*> idle_sockets;  // kept alive, waiting for their next request

    // Optional so that the destructor can destroy it at a chosen point, before the members its
    // coroutines use.
    std::optional<asio::io_context> io;
    std::optional<tcp::acceptor> acceptor;
    std::thread thread;

    explicit Impl(Options o) : options(o) {
        if (options.tls) {
            certificate = make_certificate();
            tls.emplace(ssl::context::tls_server);
            tls->use_certificate(asio::buffer(certificate.cert_pem), ssl::context::pem);
            tls->use_private_key(asio::buffer(certificate.key_pem), ssl::context::pem);
        }
        io.emplace(1);
        // The kernel picks a free port. It is stored before the thread starts and does not change
        // later, so port() reads it without the lock.
        acceptor.emplace(*io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        port = acceptor->local_endpoint().port();
        // Queued before the thread starts because run() returns at once when the context has no
        // work.
        asio::co_spawn(*io, accept_loop(), ignore_failure);
        thread = std::thread([this] { io->run(); });
    }

    ~Impl() {
        asio::post(*io, [this] {
            beast::error_code ec;
            acceptor->close(ec);
        });
        io->stop();
        // Once the thread has ended, the sets, sockets and coroutines can be taken down from here
        // without a race.
        thread.join();
        // The acceptor is registered with the io_context and so must go before it.
        acceptor.reset();
        // Destroys the suspended connection coroutines while everything they point at lives.
        io.reset();
    }

    // A connection that fails (a peer gone at the wrong moment, a handler that threw) ends
    // alone; it must not take the fixture's thread with it.
    static void ignore_failure(std::exception_ptr) {}

    asio::awaitable<void> accept_loop() {
        for (;;) {
            beast::error_code ec;
            tcp::socket socket =
                co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                // A closed acceptor ends the loop; another accept error concerns one client, and
                // the loop carries on.
                if (!acceptor->is_open())
                    co_return;
                continue;
            }
            std::uint64_t number;
            {
                std::lock_guard lock(mutex);
                // Numbers start at 1 and are copied into each logged request, so equal numbers
                // show that a client reused its connection.
                number = ++connections;
            }
            asio::co_spawn(*io, connection(std::move(socket), number), ignore_failure);
        }
    }

    asio::awaitable<void> connection(tcp::socket socket, std::uint64_t number) {
        beast::error_code ignored;
        // Head and body are separate writes; without this Nagle's algorithm could hold back the
        // small later ones.
        socket.set_option(tcp::no_delay(true), ignored);
        if (tls) {
            ssl::stream<tcp::socket> stream(std::move(socket), *tls);
            beast::error_code ec;
            co_await stream.async_handshake(ssl::stream_base::server,
                                            asio::redirect_error(asio::use_awaitable, ec));
            // A client that refuses the certificate ends here: it is counted as a connection but
            // leaves no request in the log.
            if (ec)
                co_return;
            co_await serve(stream, number);
        } else {
            co_await serve(socket, number);
        }
    }

    // Gives the TCP socket beneath either kind of stream, which reset, stall and idle tracking
    // work on directly.
    static tcp::socket& lowest(tcp::socket& s) { return s; }
    static tcp::socket& lowest(ssl::stream<tcp::socket>& s) { return s.next_layer(); }

    static void reset(tcp::socket& socket) {
        beast::error_code ec;
        // Lingering for zero seconds makes close() send a reset instead of an orderly end, so the
        // client sees a connection error.
        socket.set_option(asio::socket_base::linger(true, 0), ec);
        socket.close(ec);
    }

    static asio::awaitable<void> close(tcp::socket& socket) {
        beast::error_code ec;
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
        co_return;
    }

    // TLS peers get a close_notify first, so a close-delimited body ends cleanly; a peer that
    // never answers it is not waited for long.
    asio::awaitable<void> close(ssl::stream<tcp::socket>& stream) {
        asio::steady_timer bound(*io, std::chrono::seconds(5));
        beast::error_code ec;
        co_await (stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec)) ||
                  bound.async_wait(asio::redirect_error(asio::use_awaitable, ec)));
        co_await close(stream.next_layer());
    }

    // Holds the reply until release_stalls(), the fixture stops, or the client goes away.
    // Answers false when the client is gone.
    asio::awaitable<bool> stall(tcp::socket& socket) {
        // Set to the end of time, so the timer does not fire on its own; release_stalls() ends the
        // wait by cancelling it.
        asio::steady_timer timer(*io, asio::steady_timer::time_point::max());
        // The set holds a pointer to a local timer, so it must be erased before this coroutine
        // returns.
        stall_timers.insert(&timer);
        {
            std::lock_guard lock(mutex);
            ++stalled;
        }
        changed.notify_all();
        bool client_gone = false;
        for (;;) {
            beast::error_code timer_ec, wait_ec;
            // redirect_error turns the timer's cancellation into an ordinary completion, so a
            // release makes the timer finish first with index 0 and throws nothing.
            auto which =
                co_await (timer.async_wait(asio::redirect_error(asio::use_awaitable, timer_ec)) ||
                          socket.async_wait(tcp::socket::wait_read,
                                            asio::redirect_error(asio::use_awaitable, wait_ec)));
            if (which.index() == 0)
                break;
            char probe;
            // MSG_PEEK leaves the byte in place for the HTTP or TLS layer, and MSG_DONTWAIT keeps
            // the thread from blocking. A result of 0 means the client has closed its side.
            ssize_t n = ::recv(socket.native_handle(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (wait_ec || n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                client_gone = true;
                break;
            }
            // Pipelined bytes are not a hang-up: they wait for their turn. Without this pause
            // readiness would fire again at once, so wait for the release only.
            beast::error_code ec;
            // From here a hang-up goes unnoticed until the release, when the next write may fail.
            co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            break;
        }
        stall_timers.erase(&timer);
        {
            std::lock_guard lock(mutex);
            --stalled;
        }
        changed.notify_all();
        co_return !client_gone;
    }

    // Chooses under the lock but runs a handler after letting go of it, so a handler may call on()
    // or requests() without deadlock. It runs on the fixture thread, so a slow handler holds up
    // the other connections.
    Reply resolve(const ReceivedRequest& request) {
        Handler handler;
        {
            std::lock_guard lock(mutex);
            // The most specific route wins: an exact method over "*", then a route with a
            // query over one without.
            Route* found = nullptr;
            int best = -1;
            for (auto& route : routes) {
                bool exact = route.method == request.method;
                bool with_query = route.path.find('?') != std::string::npos;
                // A route "/a" matches "/a" and "/a?x=1", while a route "/a?x=1" matches just that
                // exact target.
                bool path_ok =
                    with_query ? route.path == request.target : route.path == request.path;
                if (!path_ok || (!exact && route.method != "*"))
                    continue;
                // Exact method with a query scores 3, exact method alone 2, "*" with a query 1 and
                // plain "*" 0. Starting best at -1 lets the 0 count as a match.
                int score = (exact ? 2 : 0) + (with_query ? 1 : 0);
                if (score > best) {
                    best = score;
                    found = &route;
                }
            }
            if (found && found->handler) {
                handler = found->handler;
            } else if (found) {
                Reply r = found->replies[found->next];
                // The last reply repeats: a sequence of A and B answers four requests with A, B,
                // B, B.
                if (found->next + 1 < found->replies.size())
                    ++found->next;
                return r;
            } else if (fallback) {
                handler = fallback;
            } else {
                Reply r;
                r.status = 404;
                return r;
            }
        }
        return handler(request);
    }

    // Sends all the bytes or answers false. A network error does not throw, so callers must check
    // the result to know the connection is gone.
    template <class Stream>
    asio::awaitable<bool> write(Stream& stream, std::string_view bytes) {
        beast::error_code ec;
        co_await asio::async_write(stream, asio::buffer(bytes.data(), bytes.size()),
                                   asio::redirect_error(asio::use_awaitable, ec));
        co_return !ec;
    }

    // Writes the reply; answers whether the connection may carry another request.
    template <class Stream>
    asio::awaitable<bool> reply(Stream& stream, const Reply& r, bool head_only) {
        tcp::socket& socket = lowest(stream);
        // Reset and close end the exchange with no bytes sent. A stall goes on to the normal reply
        // once it is released.
        switch (r.fault) {
            case Fault::reset_before_headers:
                reset(socket);
                co_return false;
            case Fault::close_before_headers:
                co_await close(stream);
                co_return false;
            case Fault::stall_before_headers:
                if (!co_await stall(socket))
                    co_return false;
                break;
            default:
                break;
        }
        // Raw bytes replace the status line, headers and framing alike. The connection is closed
        // afterwards, since nothing here knows where such a reply ends for the client.
        if (r.raw) {
            co_await write(stream, *r.raw);
            co_await close(stream);
            co_return false;
        }

        // The source is picked in the same order as where the body is written below: streamed
        // size, then chunks, then body. Both places must agree, or the announced length would not
        // match the bytes sent.
        std::uint64_t length = 0;
        if (r.streamed_size)
            length = *r.streamed_size;
        else if (r.chunked && !r.chunks.empty())
            for (const auto& c : r.chunks)
                length += c.size();
        else
            length = r.body.size();

        std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " +
                           std::string(http::obsolete_reason(static_cast<http::status>(r.status))) +
                           "\r\n";
        for (const auto& h : r.headers)
            head += h.name + ": " + h.value + "\r\n";
        // A close-delimited body has no other end mark, so the connection has to close after it.
        bool close_after = r.close_after || r.close_delimited;
        if (r.chunked) {
            if (!has_header(r.headers, "Transfer-Encoding"))
                head += "Transfer-Encoding: chunked\r\n";
        } else if (!r.close_delimited && !has_header(r.headers, "Content-Length")) {
            // Left out when the script has its own Content-Length, so a test can announce a length
            // that differs from the body.
            head += "Content-Length: " + std::to_string(length) + "\r\n";
        }
        if (close_after && !has_header(r.headers, "Connection"))
            head += "Connection: close\r\n";
        head += "\r\n";
        if (!co_await write(stream, head))
            co_return false;

        // The client already has the full head at this point and waits for the body.
        if (r.fault == Fault::stall_after_headers && !co_await stall(socket))
            co_return false;
        // HTTP allows no body for these, even when the head carries a length. Writing one would be
        // read as the start of the next reply. Mid-body faults are therefore not reached.
        bool no_body =
            head_only || r.status == 204 || r.status == 304 || (r.status >= 100 && r.status < 200);
        if (no_body) {
            if (close_after)
                co_await close(stream);
            co_return !close_after;
        }

        bool mid_fault = r.fault == Fault::stall_mid_body || r.fault == Fault::close_mid_body ||
                         r.fault == Fault::reset_mid_body;
        // Starts true when there is no mid-body fault, so put() has one flag to test.
        bool fault_done = !mid_fault;
        std::uint64_t sent = 0;

        // Frames and writes one piece of payload, meeting the mid-body fault on the way.
        auto put = [&](std::string_view piece) -> asio::awaitable<int> {
            // The second condition lets an empty piece through when the fault is due at exactly
            // the bytes sent so far.
            while (!piece.empty() || (!fault_done && sent == r.fault_offset)) {
                std::string_view now = piece;
                bool fault_here = false;
                // With 64 bytes sent, a fault at 100 and a piece of 64, the first 36 bytes go out,
                // the fault happens, and after a released stall the other 28 follow.
                if (!fault_done && sent + piece.size() >= r.fault_offset) {
                    now = piece.substr(0, static_cast<std::size_t>(r.fault_offset - sent));
                    fault_here = true;
                }
                // An empty chunk must not be framed, because a chunk of size zero ends the body.
                if (!now.empty()) {
                    std::string framed;
                    if (r.chunked) {
                        char size[32];
                        // Chunk sizes are written in hexadecimal: 255 bytes are announced as "ff".
                        std::snprintf(size, sizeof size, "%zx\r\n", now.size());
                        framed = size;
                        framed.append(now);
                        framed += "\r\n";
                        if (!co_await write(stream, framed))
                            co_return -1;
                    } else if (!co_await write(stream, now)) {
                        co_return -1;
                    }
                    sent += now.size();
                }
                piece.remove_prefix(now.size());
                if (fault_here) {
                    // Marked before acting, so that after a stall the loop sends the rest without
                    // stopping again.
                    fault_done = true;
                    if (r.fault == Fault::reset_mid_body) {
                        reset(socket);
                        co_return -1;
                    }
                    if (r.fault == Fault::close_mid_body) {
                        co_await close(stream);
                        co_return -1;
                    }
                    if (!co_await stall(socket))
                        co_return -1;
                }
            }
            co_return 0;
        };

        if (r.streamed_size) {
            for (std::uint64_t at = 0; at < *r.streamed_size;) {
                auto n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(kPiece, *r.streamed_size - at));
                // The temporary string lives until the awaited put() has finished, so the view
                // into it stays valid.
                if (co_await put(pattern(at, n)) < 0)
                    co_return false;
                at += n;
            }
        } else if (r.chunked && !r.chunks.empty()) {
            for (const auto& c : r.chunks)
                if (co_await put(c) < 0)
                    co_return false;
        } else {
            for (std::size_t at = 0; at < r.body.size(); at += kPiece)
                if (co_await put(std::string_view(r.body).substr(at, kPiece)) < 0)
                    co_return false;
        }
        // An empty body never called put(), so a fault at offset 0 gets its turn here. An offset
        // beyond the end of the body does not fire.
        if (!fault_done && co_await put({}) < 0)
            co_return false;
        // The zero chunk comes after any fault, so a chunked body that was cut short lacks its end
        // mark and the client can tell.
        if (r.chunked && !co_await write(stream, "0\r\n\r\n"))
            co_return false;
        if (close_after) {
            co_await close(stream);
            co_return false;
        }
        co_return true;
    }

    // The set belongs to the fixture thread; its size is copied under the lock for
    // close_idle_connections(), which waits on another thread.
    void note_idle(tcp::socket* socket, bool now_idle) {
        if (now_idle)
            idle_sockets.insert(socket);
        else
            idle_sockets.erase(socket);
        {
            std::lock_guard lock(mutex);
            idle = idle_sockets.size();
        }
        changed.notify_all();
    }

    template <class Stream>
    asio::awaitable<void> serve(Stream& stream, std::uint64_t number) {
        // Kept across requests because one read can bring in the start of the next request as
        // well.
        beast::flat_buffer buffer;
        for (bool served = false;; served = true) {
            http::request_parser<LogBody> parser;
            parser.body_limit(boost::none);
            // Raised above Beast's small default so that tests can send very large headers.
            parser.header_limit(1024 * 1024);
            beast::error_code ec;
            // Idle means that a reply has been sent and no byte of a next request is buffered. A
            // fresh connection does not count.
            tcp::socket* waiting = served && buffer.size() == 0 ? &lowest(stream) : nullptr;
            if (waiting)
                note_idle(waiting, true);
            co_await http::async_read_header(stream, buffer, parser,
                                             asio::redirect_error(asio::use_awaitable, ec));
            // Unregistered as soon as the wait ends, whatever the outcome, so the set does not
            // keep a pointer to a socket that is about to go away.
            if (waiting)
                note_idle(waiting, false);
            if (ec)
                break;
            parser.get().body().limit = options.body_log_limit;
            auto expect = parser.get().find(http::field::expect);
            // A client that sent this header may hold its body back until it sees the interim
            // reply, so it must go out before the body is read.
            if (expect != parser.get().end() && text::ascii_iequal(expect->value(), "100-continue"))
                if (!co_await write(stream, "HTTP/1.1 100 Continue\r\n\r\n"))
                    break;
            if (!parser.is_done()) {
                co_await http::async_read(stream, buffer, parser,
                                          asio::redirect_error(asio::use_awaitable, ec));
                if (ec)
                    break;
            }

            const auto& message = parser.get();
            ReceivedRequest request;
            request.method = std::string(message.method_string());
            request.target = std::string(message.target());
            request.path = request.target.substr(0, request.target.find('?'));
            for (const auto& field : message)
                request.headers.push_back(
                    {std::string(field.name_string()), std::string(field.value())});
            request.body = message.body().data;
            request.body_size = message.body().size;
            request.connection = number;
            bool keep_alive = parser.keep_alive();
            {
                // Logged before the reply is chosen, so a client that has its answer, or is
                // stalled waiting for it, finds its request in the log.
                std::lock_guard lock(mutex);
                log.push_back(request);
            }
            changed.notify_all();

            Reply r = resolve(request);
            // False means that reply() has already closed the connection or lost it, so the close
            // below is skipped.
            if (!co_await reply(stream, r, request.method == "HEAD"))
                co_return;
            if (!keep_alive)
                break;
        }
        co_await close(stream);
    }
};

HttpFixture::HttpFixture() : HttpFixture(Options{}) {}
HttpFixture::HttpFixture(Options options) : impl_(std::make_unique<Impl>(options)) {}
HttpFixture::~HttpFixture() = default;

std::uint16_t HttpFixture::port() const {
    return impl_->port;
}

std::string HttpFixture::url() const {
    return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

const std::string& HttpFixture::certificate_pem() const {
    return impl_->certificate.cert_pem;
}

// A sequence of one, so the same reply is given each time.
void HttpFixture::on(std::string method, std::string path, Reply reply) {
    on_sequence(std::move(method), std::move(path), {std::move(reply)});
}

void HttpFixture::on(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    // Replaces an earlier route for the same method and path. It must run before the two strings
    // are moved into the new route.
    impl_->routes.remove_if(
        [&](const Impl::Route& r) { return r.method == method && r.path == path; });
    impl_->routes.push_back({std::move(method), std::move(path), {}, 0, std::move(handler)});
}

void HttpFixture::on_sequence(std::string method, std::string path, std::vector<Reply> replies) {
    // resolve() reads replies[next] unchecked, so an empty list is refused here, before the
    // existing route is removed.
    if (replies.empty())
        throw std::invalid_argument("on_sequence needs at least one reply");
    std::lock_guard lock(impl_->mutex);
    impl_->routes.remove_if(
        [&](const Impl::Route& r) { return r.method == method && r.path == path; });
    impl_->routes.push_back({std::move(method), std::move(path), std::move(replies), 0, {}});
}

void HttpFixture::set_fallback(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(handler);
}

void HttpFixture::clear_script() {
    std::lock_guard lock(impl_->mutex);
    impl_->routes.clear();
    impl_->fallback = nullptr;
}

std::vector<ReceivedRequest> HttpFixture::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

// The path is compared without the query: "/a" finds a request for "/a?x=1", while a path given
// with a query finds nothing.
std::vector<ReceivedRequest> HttpFixture::requests(std::string_view method,
                                                   std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<ReceivedRequest> out;
    for (const auto& r : impl_->log)
        if ((method == "*" || r.method == method) && r.path == path)
            out.push_back(r);
    return out;
}

std::size_t HttpFixture::request_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log.size();
}

bool HttpFixture::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // Counts everything logged since the last clear_log(), including requests from before this
    // call. Answers false on timeout.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->log.size() >= count; });
}

void HttpFixture::clear_log() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

std::uint64_t HttpFixture::connections_accepted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

std::size_t HttpFixture::stalled() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stalled;
}

bool HttpFixture::wait_for_stalled(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // Waits for the exact number, so a count of 0 waits until the stalls have ended.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->stalled == count; });
}

// Needs at least count idle connections, then closes all that are idle. Calling it from a handler
// would block the fixture thread on work only that thread can do.
bool HttpFixture::close_idle_connections(std::size_t count, std::chrono::milliseconds timeout) {
    {
        // A reply the client has read may still be finishing on the fixture's thread.
        std::unique_lock lock(impl_->mutex);
        if (!impl_->changed.wait_for(lock, timeout, [&] { return impl_->idle >= count; }))
            return false;
    }
    // The lock is released by now, because the fixture thread needs it to move on. The job refers
    // to this local promise, so the function must wait for it before returning.
    std::promise<void> done;
    asio::post(*impl_->io, [this, &done] {
        for (tcp::socket* socket : std::set<tcp::socket*>(impl_->idle_sockets)) {
            beast::error_code ec;
            socket->shutdown(tcp::socket::shutdown_both, ec);
            socket->close(ec);
        }
        done.set_value();
    });
    done.get_future().wait();
    return true;
}

void HttpFixture::release_stalls() {
    // Posted because the timers belong to the fixture thread, so the call returns before the
    // stalls have ended; wait_for_stalled(0) can follow it. A stall that begins after the job has
    // run is not released.
    asio::post(*impl_->io, [impl = impl_.get()] {
        for (auto* timer : impl->stall_timers)
            timer->cancel();
    });
}

}  // namespace harbex_test
