#pragma once
// Writes on a shard's sockets that skip the event loop when they can. An asynchronous operation
// that completes at once still costs a posted completion, and with it a turn of the shard's loop
// and a poll of epoll, per call. The sockets are in non-blocking mode, so a direct call never
// waits.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <limits>

namespace harbex_desktop::proxy {

inline bool would_block(const boost::system::error_code& ec) {
    return ec == boost::asio::error::would_block || ec == boost::asio::error::try_again;
}

// asio's own completion conditions offer each send at most 64 KiB: the largest script took five
// sends and as many turns of the shard's loop. What is left of a message is offered entire, and
// the socket takes what its buffer holds.
inline constexpr auto kOfferAll = [](const boost::system::error_code& ec, std::size_t) {
    return ec ? std::size_t{0} : std::numeric_limits<std::size_t>::max();
};

// The whole message: what the socket takes now directly, the rest as it drains.
template <class Buffers>
boost::asio::awaitable<boost::system::error_code> send_all(boost::asio::ip::tcp::socket& socket,
                                                           const Buffers& message) {
    boost::system::error_code ec;
    const std::size_t sent = socket.write_some(message, ec);
    if (ec && !would_block(ec))
        co_return ec;
    if (sent == boost::asio::buffer_size(message))
        co_return boost::system::error_code{};
    boost::beast::buffers_suffix<Buffers> rest(message);
    rest.consume(sent);
    auto [wec, n] = co_await boost::asio::async_write(
        socket, rest, kOfferAll, boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return wec;
}

}  // namespace harbex_desktop::proxy
