#pragma once
// The one shared HTTP client of the shell (libcurl underneath).
//
// Fixed behaviour for every request: redirects are never followed (a 3xx reply is handed back
// as it came), no proxy (system settings ignored), connect timeout 15 s, whole request 900 s,
// compressed bodies are never decoded, connections are reused through a share handle, and curl
// adds no header of its own (Accept, Expect, form content type) unless the caller sent it.
// Header names or values containing CR or LF are refused before anything is sent. Requests go
// out as HTTP/1.1 (no header-compression state ever holds a bearer token), to http and https
// URLs only.
//
// All calls block the calling thread: call them from the shared runtime or a worker thread,
// never from the GTK main thread or a gateway coroutine. One Client is used concurrently.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace harbex_desktop::http {

struct Settings {
    bool verify_tls = true;
    std::chrono::seconds connect_timeout{15};
    std::chrono::seconds request_timeout{900};
    // A token refresh: every call that met a 401 waits on it, so it may not take as long as
    // an ordinary request.
    std::chrono::milliseconds refresh_timeout{25'000};
};

struct Header {
    std::string name;
    std::string value;
};

using Headers = std::vector<Header>;

// The first header of that name (ASCII case-insensitive), if any.
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

// What a body reader answers to abandon the upload.
inline constexpr std::size_t kAbortUpload = static_cast<std::size_t>(-1);

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;  // sent as is when neither `shared_body` nor `body_reader` is set
    // A body its sender keeps as well (to send it again), so it is not copied.
    std::shared_ptr<const std::string> shared_body;
    // Streams the request body instead of `body`: fills the buffer and answers the bytes
    // written, 0 at the end, or kAbortUpload to give up (the request then fails with
    // "已取消"). It may block: that is the upload's backpressure. `body_size` is the exact
    // length when known; without it the body goes out chunked.
    std::function<std::size_t(char* buffer, std::size_t capacity)> body_reader;
    std::optional<std::uint64_t> body_size;
    // A whole-request limit of its own, used when shorter than the client's.
    std::optional<std::chrono::milliseconds> timeout;
};

struct ResponseHead {
    int status = 0;
    Headers headers;  // in the order received, names as the server wrote them
};

struct Response {
    int status = 0;
    Headers headers;
    std::string body;
};

// The most of one reply body the shell ever holds in memory: every reply read whole (the
// account API, the sync drive, the gateway's replies read whole) stops here. Larger bodies are
// streamed by whoever expects them (downloads, the gateway's streamed replies).
inline constexpr std::size_t kWholeReplyLimit = 16u * 1024 * 1024;
inline constexpr std::string_view kReplyTooLarge = "响应过大";

// One reply collected whole in memory (Client::collect).
struct Collected {
    bool answered = false;  // a reply head came
    int status = 0;
    Headers headers;
    std::string body;        // the whole body; empty when it was too large
    bool too_large = false;  // the body passed the bound and was dropped as it came
    bool complete = false;   // the body came to its end within the bound
    std::string error;       // the transfer's failure, when it did not complete
};

class Client {
  public:
    // Errors: the library's description (the caller wraps it in its own message).
    static Result<std::shared_ptr<Client>> create(const Settings& settings);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    const Settings& settings() const { return settings_; }

    // Sends the request and collects the whole reply. Transport failures (no connection, TLS,
    // timeout, refused header) are errors with the library's description; a body longer than
    // kWholeReplyLimit is kReplyTooLarge.
    Result<Response> send(const Request& request) const;

    // Sends the request and collects its reply whole, at most `limit` bytes of body: a reply
    // that declares more is dropped at its head, one that passes the bound as it comes is
    // dropped there, and the memory it took goes back to the system, so a service sending
    // too much costs one failed call and nothing that stays.
    Collected collect(const Request& request, std::size_t limit = kWholeReplyLimit) const;

    // Sends the request and streams the reply: `on_head` once when the status and headers are
    // in (interim 1xx replies are skipped), then `on_chunk` for each piece of the body. Both
    // run on the calling thread and may block: the reply is not read further meanwhile, which
    // is the download's backpressure. Either callback answering false aborts the transfer,
    // which then fails with "已取消". A failure after `on_head` means the body was cut short.
    Result<ResponseHead> stream(const Request& request,
                                const std::function<bool(const ResponseHead&)>& on_head,
                                const std::function<bool(std::string_view)>& on_chunk) const;

  private:
    struct Impl;
    explicit Client(Settings settings);
    Settings settings_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace harbex_desktop::http
