#pragma once
// Closes a keep-alive connection that waits too long for its next request (or for the rest of a
// head it began). One timer for the connection's whole life, looked at once per limit: a timer
// armed and cancelled around every read cost each request a posted completion and a turn of the
// shard's loop.
//
// Lives on the connection's thread; `stop` before the socket goes.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>

namespace harbex_desktop::proxy {

class IdleWatch : public std::enable_shared_from_this<IdleWatch> {
  public:
    using Clock = std::chrono::steady_clock;

    IdleWatch(boost::asio::ip::tcp::socket& socket, Clock::duration limit)
        : socket_(&socket), timer_(socket.get_executor()), limit_(limit) {}

    // The connection now waits for a request.
    void waiting() {
        since_ = Clock::now();
        waiting_ = true;
        if (!armed_)
            arm(since_ + limit_);
    }

    // A request came: no limit until the next `waiting`.
    void busy() { waiting_ = false; }

    void stop() {
        socket_ = nullptr;
        timer_.cancel();
    }

  private:
    void arm(Clock::time_point at) {
        armed_ = true;
        timer_.expires_at(at);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            self->armed_ = false;
            if (!ec)
                self->look();
        });
    }

    void look() {
        if (!socket_ || !waiting_)
            return;  // the next `waiting` arms it again
        if (Clock::now() - since_ < limit_) {
            arm(since_ + limit_);
            return;
        }
        boost::system::error_code ignored;
        socket_->close(ignored);  // the read waiting on it ends with an error
    }

    boost::asio::ip::tcp::socket* socket_;
    boost::asio::steady_timer timer_;
    const Clock::duration limit_;
    Clock::time_point since_;
    bool waiting_ = false;
    bool armed_ = false;
};

}  // namespace harbex_desktop::proxy
