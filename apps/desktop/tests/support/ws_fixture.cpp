#include "support/ws_fixture.hpp"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace harbex_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// A fresh self-signed certificate for 127.0.0.1, so the TLS path is real without any file.
void self_signed(ssl::context& ctx) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600 * 24);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(cert, key, EVP_sha256());
    SSL_CTX_use_certificate(ctx.native_handle(), cert);
    SSL_CTX_use_PrivateKey(ctx.native_handle(), key);
    X509_free(cert);
    EVP_PKEY_free(key);
}

}  // namespace

struct WsFixture::Impl {
    Options options;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    ssl::context tls{ssl::context::tls_server};
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Handshake> handshakes;
    std::vector<std::string> log;
    std::size_t connections = 0;

    struct Peer {
        virtual ~Peer() = default;
        virtual asio::awaitable<void> send(int kind, std::string payload) = 0;
    };
    std::shared_ptr<Peer> latest;

    template <class Socket>
    struct PeerOf : Peer {
        explicit PeerOf(Socket s) : ws(std::move(s)) {}
        websocket::stream<Socket> ws;
        asio::awaitable<void> send(int kind, std::string payload) override {
            if (kind == 0 || kind == 1) {
                ws.text(kind == 0);
                co_await ws.async_write(asio::buffer(payload), kTuple);
            } else if (kind == 2) {
                co_await ws.async_ping(websocket::ping_data(payload), kTuple);
            } else if (kind == 3) {
                co_await ws.async_pong(websocket::ping_data(payload), kTuple);
            } else {
                co_await ws.async_close(websocket::close_code::normal, kTuple);
            }
        }
    };

    void note(std::string entry) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
        changed.notify_all();
    }

    template <class Socket>
    asio::awaitable<void> session(Socket socket) {
        beast::flat_buffer buffer;
        bhttp::request<bhttp::string_body> req;
        auto [ec, n] = co_await bhttp::async_read(socket, buffer, req, kTuple);
        if (ec)
            co_return;
        Handshake hs;
        hs.target = std::string(req.target());
        for (const auto& f : req) {
            std::string name(f.name_string());
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            hs.headers[name] = std::string(f.value());
        }
        {
            std::lock_guard lock(mutex);
            handshakes.push_back(hs);
            changed.notify_all();
        }
        if (options.refuse) {
            bhttp::response<bhttp::string_body> res{bhttp::status::unauthorized, 11};
            res.body() = "no";
            res.prepare_payload();
            co_await bhttp::async_write(socket, res, kTuple);
            co_return;
        }
        auto peer = std::make_shared<PeerOf<Socket>>(std::move(socket));
        auto& ws = peer->ws;
        ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::ping)
                note("ping:" + std::string(payload));
            if (kind == websocket::frame_type::pong)
                note("pong:" + std::string(payload));
        });
        auto [aec] = co_await ws.async_accept(req, kTuple);
        if (aec)
            co_return;
        {
            std::lock_guard lock(mutex);
            log.clear();
            latest = peer;
            ++connections;
            changed.notify_all();
        }
        for (;;) {
            beast::flat_buffer message;
            auto [rec, rn] = co_await ws.async_read(message, kTuple);
            if (rec) {
                note(rec == websocket::error::closed ? "end:close" : "end:drop");
                break;
            }
            note((ws.got_text() ? "text:" : "binary:") + beast::buffers_to_string(message.data()));
        }
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(kTuple);
            if (ec)
                co_return;
            if (options.tls) {
                beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)),
                                                            tls);
                auto [hec] = co_await stream.async_handshake(ssl::stream_base::server, kTuple);
                if (hec)
                    continue;
                asio::co_spawn(io, session(std::move(stream)), asio::detached);
            } else {
                asio::co_spawn(io, session(beast::tcp_stream(std::move(socket))), asio::detached);
            }
        }
    }

    void send(int kind, std::string payload) {
        std::shared_ptr<Peer> peer;
        {
            std::lock_guard lock(mutex);
            peer = latest;
        }
        if (!peer)
            throw std::runtime_error("no WebSocket connection");
        std::promise<void> done;
        asio::co_spawn(io, peer->send(kind, std::move(payload)),
                       [&done](std::exception_ptr) { done.set_value(); });
        done.get_future().wait_for(std::chrono::seconds(10));
    }
};

WsFixture::WsFixture() : WsFixture(Options{}) {}

WsFixture::WsFixture(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    if (options.tls)
        self_signed(impl_->tls);
    tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(at.protocol());
    impl_->acceptor.bind(at);
    impl_->acceptor.listen();
    asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

WsFixture::~WsFixture() {
    impl_->io.stop();
    impl_->thread.join();
}

std::uint16_t WsFixture::port() const {
    return impl_->acceptor.local_endpoint().port();
}

std::string WsFixture::origin() const {
    return std::string(impl_->options.tls ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(port());
}

std::vector<WsFixture::Handshake> WsFixture::handshakes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->handshakes;
}

std::vector<std::string> WsFixture::log() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

bool WsFixture::wait_for_log(std::size_t entries, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->log.size() >= entries; });
}

bool WsFixture::wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->connections >= count; });
}

void WsFixture::send_text(const std::string& text) {
    impl_->send(0, text);
}
void WsFixture::send_binary(const std::string& bytes) {
    impl_->send(1, bytes);
}
void WsFixture::send_ping(const std::string& payload) {
    impl_->send(2, payload);
}
void WsFixture::send_pong(const std::string& payload) {
    impl_->send(3, payload);
}
void WsFixture::close() {
    impl_->send(4, {});
}

}  // namespace harbex_test
