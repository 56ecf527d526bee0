#pragma once
// Forwarding of the page's requests to the service (API paths, with the session's token) and
// to the web client's development server. Everything here blocks on the shared libcurl client:
// it runs on the gateway's transfer workers, never on its coroutines.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "gateway/context.hpp"
#include "gateway/reply.hpp"

namespace harbex_desktop::proxy {

inline constexpr std::size_t kBodyLimit = 16u * 1024 * 1024;
inline constexpr std::size_t kWholeLimit = 16u * 1024 * 1024;

// The page's request, read once and sent unchanged on the first attempt and the retry.
struct Outgoing {
    std::string method;
    http::Headers headers;  // every header, repeated ones included, in the order received
    std::string body;       // at most kBodyLimit bytes
};

// Where a streamed reply goes as it arrives. Answers false once the page is gone.
class ReplySink {
  public:
    virtual ~ReplySink() = default;
    virtual bool head(Reply head) = 0;  // status and headers; the body follows in chunks
    virtual bool chunk(std::string_view bytes) = 0;
};

// A reply either held whole, or already streamed to the sink (`complete` false when the
// service's body broke off and the page's reply must end early).
struct Dispatched {
    bool streamed = false;
    bool complete = true;
    Reply whole;
};

struct DispatchOptions {
    std::optional<std::string> token;
    bool scrub = false;  // remove token fields from JSON read whole
    // A reply with this status is held whole instead of streamed, so it can be replaced.
    std::optional<int> hold_status;
    // Called as soon as the status and headers are in.
    std::function<void()> on_head;
};

// One request to `url` with the shared client. Errors: "无法连接云盘服务" (no reply, or a
// header the page should never have sent), "响应过大", "读取响应失败".
Result<Dispatched> dispatch(const Context& ctx, const Outgoing& out, const std::string& url,
                            const DispatchOptions& options, ReplySink& sink);

// API forwarding with the vault's token and one refresh-and-retry on a refreshable 401.
Dispatched forward_api(const Context& ctx, const Outgoing& out, std::string_view path,
                       std::string_view path_and_query, ReplySink& sink);

// The development server, without token, scrub or retry; failures carry their own text.
Dispatched forward_dev(const Context& ctx, const Outgoing& out, std::string_view path_and_query,
                       ReplySink& sink);

// A 401 of these paths goes to the page as it is.
bool refreshable(std::string_view path);

// POST or PUT with a body to a path containing "/upload/" waits on the upload gate.
bool paced_upload(std::string_view method, std::string_view path, std::size_t body_size);

}  // namespace harbex_desktop::proxy
