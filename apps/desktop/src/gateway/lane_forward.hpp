#pragma once
// Forwarding on the connection's upstream lane. The connection's coroutine reads the reply's
// events in the order the service sends them, and the service is read only when the page has
// taken what came before: a large download passes through in constant memory.

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gateway/context.hpp"
#include "gateway/forward.hpp"
#include "gateway/routing.hpp"
#include "gateway/transfer.hpp"
#include "gateway/upstream_lane.hpp"

namespace harbex_desktop::proxy {

// One forwarded request, read by one coroutine on the lane's thread.
class LaneCall : public LaneTransfer, public ReplySink {
  public:
    LaneCall(const Context& ctx, bool office, DispatchOptions options, bool api);
    ~LaneCall() override;

    // Whole, head, chunk, end and cut events as ReplyPipe gives them; a failure comes as a
    // whole 502 reply. Nothing after the last event.
    boost::asio::awaitable<std::optional<Event>> next();

    // The page is gone: the transfer stops.
    void abandon();

    void started(std::unique_ptr<UpstreamCall> call) { call_ = std::move(call); }

  private:
    bool on_head(http::ResponseHead& head) override;
    bool on_chunk(std::string_view bytes) override;
    void on_done(Result<http::ResponseHead> outcome) override;
    bool head(Reply head) override;
    bool chunk(std::string_view bytes) override;
    void push(Event event);

    std::unique_ptr<UpstreamCall> call_;
    ReplyAssembler assembler_;
    QuietTrim* trim_;
    bool api_;
    // A call holds a few events at most between two reads (a head, a piece, the end): a
    // vector read from `read_at_` costs no allocation per call, as a deque's map and block do.
    std::vector<Event> queue_;
    std::size_t read_at_ = 0;
    bool done_ = false;
    bool abandoned_ = false;
};

// Abandons the call when the coroutine reading it leaves, however it leaves.
class CallReader {
  public:
    explicit CallReader(LaneCall& call) : call_(call) {}
    ~CallReader() { call_.abandon(); }
    CallReader(const CallReader&) = delete;
    CallReader& operator=(const CallReader&) = delete;

  private:
    LaneCall& call_;
};

// A request on its way: the call to read, or (when it could not be sent) the reply the page
// gets instead. What the refresh-and-retry of a 401 needs is kept beside it.
struct LaneForward {
    std::shared_ptr<LaneCall> call;
    Reply refused;
    std::string url;
    std::optional<std::string> token;         // the token sent with the API request
    bool may_refresh = false;                 // a 401 is held and may be retried
    std::shared_ptr<const std::string> body;  // the request's body, kept for that retry
};

// Starts `out` toward the service (api) or the development server. The body moves into the
// request, shared with the LaneForward when a retry may need it again.
LaneForward start_forward(UpstreamLane& lane, const Context& ctx, Outgoing& out,
                          const Target& target, bool api);

}  // namespace harbex_desktop::proxy
