#pragma once
// The realtime channel: the page's WebSocket on /harbex/api/v1/ws is bridged to the service's,
// which the gateway opens first with the session's bearer token and the shell's User-Agent.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "gateway/context.hpp"
#include "gateway/reply.hpp"

namespace harbex_desktop::proxy {

using UpgradeRequest = boost::beast::http::request<boost::beast::http::empty_body>;

// The service's WebSocket URL: the API origin with "/harbex/api/v1/ws", "https://" turned into
// "wss://" and "http://" into "ws://"; any other scheme stays (and fails to connect).
std::string ws_url(std::string_view api_origin);

// An open WebSocket to the service, plain or over TLS.
class Upstream;
struct UpstreamDeleter {
    void operator()(Upstream* upstream) const;
};
using UpstreamPtr = std::unique_ptr<Upstream, UpstreamDeleter>;

// Opens the service's WebSocket; the failure is the connection's own message.
boost::asio::awaitable<Result<UpstreamPtr>> connect_ws(const Context& ctx);

// Handles the page's upgrade on `stream`. Nothing when the connection was taken over (and the
// channel has ended since); otherwise the reply to write (400 for a request that is no valid
// upgrade, 502 "实时通道不可用" when the service's channel could not be opened).
boost::asio::awaitable<std::optional<Reply>> api_ws(boost::beast::tcp_stream& stream,
                                                    const UpgradeRequest& request,
                                                    const Context& ctx);

}  // namespace harbex_desktop::proxy
