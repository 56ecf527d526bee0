#pragma once
// One connection of the page: HTTP/1.1 with keep-alive, admission before anything else, then
// the route's handler; the WebSocket route takes the connection over.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "gateway/context.hpp"
#include "gateway/routing.hpp"
#include "gateway/upstream_lane.hpp"

namespace harbex_desktop::proxy {

// `lane` runs on the same single thread as the socket's executor; `side` is the origin whose
// listener accepted the connection.
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              std::shared_ptr<Context> ctx, UpstreamLane& lane,
                                              Side side);

}  // namespace harbex_desktop::proxy
