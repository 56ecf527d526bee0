#pragma once
// Upstream transfers driven by the gateway's own event loop. A lane is a libcurl multi handle
// whose sockets and timer are waited on by one single-threaded io_context: the page's
// connection and the transfer that answers it run on the same thread, so forwarding a request
// costs no thread hand-off, no lock and no blocked worker. Every transfer is set up exactly as
// the blocking client sets up its own (core/http_easy.hpp).
//
// Everything here runs on the lane's thread, callbacks included.

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"

namespace harbex_desktop::proxy {

// What a transfer's owner answers to each piece of the body.
enum class Take {
    accept,  // the piece is taken
    pause,   // not now: the same piece comes again after `resume`
    abort,   // stop the transfer; it ends with "已取消"
};

class LaneTransfer {
  public:
    virtual ~LaneTransfer() = default;
    virtual bool on_head(const http::ResponseHead& head) = 0;  // false: abort
    virtual Take on_chunk(std::string_view bytes) = 0;
    // Once, at the end, unless the owner cancelled first. Errors as the blocking client's.
    virtual void on_done(Result<http::ResponseHead> outcome) = 0;
};

class UpstreamLane {
  public:
    using Ticket = std::uint64_t;

    UpstreamLane(boost::asio::io_context& io, http::Settings settings);
    ~UpstreamLane();
    UpstreamLane(const UpstreamLane&) = delete;
    UpstreamLane& operator=(const UpstreamLane&) = delete;

    boost::asio::io_context::executor_type executor() const;

    // Starts sending `request`; the lane keeps `owner` until `on_done` or `cancel`. Errors:
    // the request's own faults (a header with a line break, a bad method), before anything is
    // sent.
    Result<Ticket> start(http::Request request, std::shared_ptr<LaneTransfer> owner);
    // Lets a paused transfer read on; its callbacks may run before this returns.
    void resume(Ticket ticket);
    // Ends a transfer without calling its owner again. Unknown tickets are ignored.
    void cancel(Ticket ticket);

    // Drops every transfer and socket. Call after the io_context has stopped running and
    // before it is destroyed; every later call is a no-op.
    void shutdown();

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace harbex_desktop::proxy
