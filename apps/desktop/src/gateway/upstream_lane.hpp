#pragma once
// Upstream requests driven by the coroutine of the page's connection, on its shard's thread:
// forwarding a request costs no thread hand-off, no lock and no blocked worker. A lane keeps
// its shard's idle HTTP/1.1 connections to the service and the development server (plain or
// TLS), so a request usually costs one write and one read upstream. Requests follow the
// blocking client's rules (core/http_easy.hpp): the same checks, no redirects, no proxy, no
// content decoding, TLS verified unless the settings say otherwise, the same timeouts.
//
// Nothing here is thread-safe: a lane and its calls live on the lane's thread.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"

namespace harbex_desktop::proxy {

// What a call's owner hears, in order: the head once, the body's pieces, then the end.
class LaneTransfer {
  public:
    virtual ~LaneTransfer() = default;
    // false: stop. The owner may take the head's headers (the call does not read them again),
    // rather than copy them per reply.
    virtual bool on_head(http::ResponseHead& head) = 0;
    virtual bool on_chunk(std::string_view bytes) = 0;  // false: stop
    // Once, at the end: the head (without the headers the owner took), or what went wrong
    // ("已取消" when the owner stopped it).
    virtual void on_done(Result<http::ResponseHead> outcome) = 0;
};

// One request on its way. The service is read only while `advance` runs, so a page that reads
// slowly slows the service's reply instead of growing a queue.
class UpstreamCall {
  public:
    struct State;
    explicit UpstreamCall(std::unique_ptr<State> state);
    // An unfinished call closes its connection and says nothing more to its owner.
    ~UpstreamCall();
    UpstreamCall(const UpstreamCall&) = delete;
    UpstreamCall& operator=(const UpstreamCall&) = delete;

    // Connects or reuses a connection, sends the request and reads the head; after that each
    // call reads one more piece of the body. The owner hears what came before it returns.
    boost::asio::awaitable<void> advance();

  private:
    std::unique_ptr<State> state_;
};

class UpstreamLane {
  public:
    UpstreamLane(boost::asio::io_context& io, http::Settings settings);
    ~UpstreamLane();
    UpstreamLane(const UpstreamLane&) = delete;
    UpstreamLane& operator=(const UpstreamLane&) = delete;

    // A call of `request` for `owner`, who outlives it; nothing is sent before its first
    // `advance`. Errors: the request's own faults (a header with a line break, a bad method, a
    // URL that is not http or https).
    Result<std::unique_ptr<UpstreamCall>> start(http::Request request, LaneTransfer& owner);

    // Closes the idle connections and stops the timeout watch. Call before the io_context is
    // destroyed; calls still running keep their connections until they end.
    void shutdown();

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace harbex_desktop::proxy
