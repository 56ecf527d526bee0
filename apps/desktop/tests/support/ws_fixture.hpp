#pragma once
// A loopback WebSocket service for tests, plain or TLS (self-signed), on its own thread. It
// logs each connection's handshake and every frame it receives (pings and pongs included),
// and sends frames or closes when the test says so. Tests wait on the log, never on time.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex_test {

class WsFixture {
  public:
    struct Options {
        bool tls = false;
        bool refuse = false;  // answer every handshake 401
    };
    struct Handshake {
        std::string target;
        std::map<std::string, std::string> headers;  // lower-case names
        std::size_t count(const std::string& name) const { return headers.count(name); }
    };

    WsFixture();
    explicit WsFixture(Options options);
    ~WsFixture();
    WsFixture(const WsFixture&) = delete;
    WsFixture& operator=(const WsFixture&) = delete;

    std::uint16_t port() const;
    std::string origin() const;  // "http(s)://127.0.0.1:<port>"

    std::vector<Handshake> handshakes() const;
    // What the latest connection received: "text:…", "binary:…", "ping:…", "pong:…", and at
    // the end "end:close" (a close frame came) or "end:drop" (the connection just ended).
    std::vector<std::string> log() const;
    bool wait_for_log(std::size_t entries,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool wait_for_connections(std::size_t count,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // To the page, on the latest connection.
    void send_text(const std::string& text);
    void send_binary(const std::string& bytes);
    void send_ping(const std::string& payload);
    void send_pong(const std::string& payload);
    void close();  // a close frame

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace harbex_test
