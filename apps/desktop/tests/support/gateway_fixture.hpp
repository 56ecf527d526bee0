#pragma once
// A running gateway for tests on a free loopback port, with its own ShellState, and a small
// blocking HTTP/1.1 client that can send what a browser never would (foreign Host, odd
// headers, no secret cookie) and read a streamed reply piece by piece.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "core/session.hpp"
#include "core/state.hpp"
#include "gateway/server.hpp"

namespace harbex_test {

struct GatewaySetup {
    std::string api_origin = "http://127.0.0.1:9";  // nothing listens there
    std::string web_dev = "http://127.0.0.1:9";
    std::optional<std::filesystem::path> web_root;
    bool embedded_web = false;  // the web build compiled into the shell, as the shell serves it
    std::optional<harbex_desktop::session::Tokens> tokens;
    bool tls_insecure = false;
    std::string bundle_id = "cn.morvale.harbex.desktop.gateway-test";
    std::chrono::milliseconds refresh_timeout{25'000};
};

struct Header {
    std::string name;
    std::string value;
};

struct HttpReply {
    int status = 0;
    std::vector<Header> headers;
    std::string body;
    std::optional<std::string> header(std::string_view name) const;  // first, case-insensitive
    std::size_t count(std::string_view name) const;
};

struct HttpRequest {
    std::string method = "GET";
    std::string target = "/";
    std::vector<Header> headers;  // sent as written, after the defaults below
    std::string body;
    // Defaults a page in the window would send: its own Host and the secret cookie.
    bool own_host = true;
    bool secret = true;
    // Sent to the document origin's listener (with its Host) instead of the app's.
    bool documents = false;
};

class GatewayHarness {
  public:
    explicit GatewayHarness(GatewaySetup setup = {});
    ~GatewayHarness();

    std::uint16_t port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string origin() const { return "http://" + host(); }
    std::uint16_t document_port() const { return document_port_; }
    std::string document_host() const { return "127.0.0.2:" + std::to_string(document_port_); }
    std::string document_origin() const { return "http://" + document_host(); }
    const std::string& secret() const { return secret_; }
    std::string cookie() const;  // "harbex_gate=<secret>"
    harbex_desktop::state::ShellState& state() { return *state_; }
    std::shared_ptr<harbex_desktop::state::ShellState> shared_state() { return state_; }

    HttpReply send(const HttpRequest& request) const;
    HttpReply get(const std::string& target) const;
    HttpReply get_document(const std::string& target) const;  // on the document origin

  private:
    std::shared_ptr<harbex_desktop::state::ShellState> state_;
    std::unique_ptr<harbex_desktop::proxy::Gateway> gateway_;
    std::uint16_t port_ = 0;
    std::uint16_t document_port_ = 0;
    std::string secret_;
};

// The request exactly as written on the wire (for requests no client library would form).
std::string raw_exchange(std::uint16_t port, const std::string& bytes,
                         const std::string& address = "127.0.0.1");

// A reply read as it arrives: the head first, then body bytes on demand.
class StreamingReply {
  public:
    StreamingReply(std::uint16_t port, const HttpRequest& request, const GatewayHarness& gateway);
    ~StreamingReply();
    const HttpReply& head() const;
    // Reads until at least `count` body bytes have arrived in total (or the body ends);
    // answers the body read so far.
    const std::string& read_at_least(std::size_t count);
    // Reads to the end; false when the body was cut short.
    bool read_all();
    // Reads to the end in small pieces, calling `probe` with the byte count from time to time
    // and keeping nothing (for very large bodies). Answers the byte count and the bytes'
    // agreement with `expected(offset, length)`.
    std::pair<std::uint64_t, bool> drain(
        const std::function<std::string(std::uint64_t, std::size_t)>& expected,
        const std::function<void(std::uint64_t)>& probe);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A free loopback listener for a gateway (on the app's address unless told), and its port.
std::pair<harbex_desktop::platform::Listener, std::uint16_t> free_listener(
    const std::string& address = "127.0.0.1");

// The process's resident memory in bytes (VmRSS).
std::uint64_t resident_bytes();

}  // namespace harbex_test
