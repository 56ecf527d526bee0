#pragma once
// Forwarding of the page's requests to the service (API paths, with the session's token) and
// to the web client's development server. The rules for a request and its reply are here once;
// the transfer itself is driven either by the connection's upstream lane (the usual road, see
// lane_forward.hpp) or, for the refresh-and-retry after a 401, by the blocking shared client on
// the gateway's transfer workers: everything that blocks stays off the coroutines.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "gateway/context.hpp"
#include "gateway/reply.hpp"
#include "gateway/routing.hpp"
#include "gateway/token_echo.hpp"

namespace harbex_desktop::proxy {

inline constexpr std::size_t kBodyLimit = 16u * 1024 * 1024;
inline constexpr std::size_t kWholeLimit = http::kWholeReplyLimit;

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

inline constexpr const char* kUnreachable = "无法连接云盘服务";
// What the page reads for a reply refused for its size (http::kReplyTooLarge inside).
inline constexpr const char* kTooLargeForPage = "云盘服务的响应过大";

// The text an API request's failure shows the page: every one is "无法连接云盘服务" but a reply
// refused for its size, which says so.
inline std::string_view api_failure_text(std::string_view error) {
    return error == http::kReplyTooLarge ? kTooLargeForPage : kUnreachable;
}
// How much of an office-proxy reply checked as it streams is held before its head goes (a
// smaller one is refused whole when it carries a token), and how much is kept back after that.
inline constexpr std::size_t kHeldFirst = 1024 * 1024;
inline constexpr std::size_t kHeldBack = 256 * 1024;

// The request the service gets for the page's: headers filtered, the token added, the body
// left to the caller (who may copy or move it). Errors: "无法连接云盘服务" for a header the
// page should never have sent.
Result<http::Request> upstream_request(const Outgoing& out, std::string url, bool office,
                                       const std::optional<std::string>& token);

// Follows one reply as it comes: once the head is in it decides whether the reply is read
// whole (decoded and scrubbed when asked) or streamed to the sink, and at the end turns what
// came into what the page gets.
class ReplyAssembler {
  public:
    ReplyAssembler(const Context& ctx, bool office, DispatchOptions options, ReplySink& sink);
    // false: the page is gone
    bool on_head(const http::ResponseHead& head) { return on_head(head.status, head.headers); }
    bool on_head(int status, http::Headers headers);
    bool on_chunk(std::string_view bytes);  // false: stop reading
    // True once the head went to the sink: the body follows it there.
    bool streaming() const { return flowing_ || (got_head_ && !whole_ && !hold_ && !echoed_); }
    // Errors: "无法连接云盘服务" (no reply), "响应过大" (http::kReplyTooLarge), "读取响应失败".
    // A reply that would hand the page a token's value is 502 "无法连接云盘服务"; one checked
    // as it streams ends short instead once its head has gone.
    Result<Dispatched> finish(const Result<http::ResponseHead>& sent);
    // Frees what is kept of the body; answers the most of it that was held at once.
    std::size_t release();

  private:
    // Office-proxy replies are the document origin's; every other one is the app's.
    Side side() const { return office_ ? Side::documents : Side::app; }
    bool flow(std::string_view bytes);

    const Context& ctx_;
    bool office_;
    DispatchOptions options_;
    ReplySink& sink_;
    int status_ = 0;
    http::Headers headers_;  // the reply's headers after the location rewrite
    bool got_head_ = false, whole_ = true, hold_ = false, too_large_ = false, refused_ = false;
    bool echoed_ = false;              // a header held a token: the reply is refused
    std::vector<std::string> tokens_;  // the values looked for, taken when the head came
    std::string body_;
    // An office-proxy reply checked as it streams (checked_), once past kHeldFirst (flowing_):
    // what came and is not handed on yet, the part of it handed on last, and whether a token
    // or an undecodable body stopped it.
    bool checked_ = false, flowing_ = false, cut_ = false;
    std::unique_ptr<StreamedEchoCheck> check_;
    std::string flow_;
    std::size_t handed_ = 0;
    std::size_t held_most_ = 0;
};

// One request to `url` with the shared client. Errors as ReplyAssembler::finish.
Result<Dispatched> dispatch(const Context& ctx, const Outgoing& out, const std::string& url,
                            const DispatchOptions& options, ReplySink& sink);

// The API's URL for the page's path and query.
std::string api_url(const Context& ctx, std::string_view path_and_query);

// After a refreshable API path's first answer: `first` is the held 401 the service gave to a
// request sent with `token_sent`, met when Vault::failed_refreshes() was `failures_seen`.
// Refreshes (or finds the token already replaced) and sends again; answers `first` when that
// is not possible, and 502 kUnreachable when the refresh failed but the session stands, also
// when it was another call's refresh that failed while this one waited. Blocks on the refresh
// lock and the shared client.
Dispatched retry_after_401(const Context& ctx, const Outgoing& out, const std::string& url,
                           const std::optional<std::string>& token_sent,
                           std::uint64_t failures_seen, Dispatched first, ReplySink& sink);

// A 401 of these paths goes to the page as it is.
bool refreshable(std::string_view path);

// POST or PUT with a body to a path containing "/upload/" waits on the upload gate.
bool paced_upload(std::string_view method, std::string_view path, std::size_t body_size);

}  // namespace harbex_desktop::proxy
