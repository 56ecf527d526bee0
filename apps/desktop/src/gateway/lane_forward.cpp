#include "gateway/lane_forward.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "gateway/header_rules.hpp"

namespace harbex_desktop::proxy {

namespace asio = boost::asio;

namespace {
// Bytes of a streamed reply held for a page that reads slower than the service sends; past
// this the transfer pauses. Pieces are merged up to kPieceBytes, for fewer, larger writes.
constexpr std::size_t kQueuedLimit = 4 * 1024 * 1024;
constexpr std::size_t kPieceBytes = 1024 * 1024;
}  // namespace

LaneCall::LaneCall(UpstreamLane& lane, const Context& ctx, bool office, DispatchOptions options,
                   bool api)
    : lane_(lane),
      assembler_(ctx, office, std::move(options), *this),
      api_(api),
      signal_(lane.executor()) {}

LaneCall::~LaneCall() = default;

void LaneCall::abandon() {
    if (abandoned_)
        return;
    abandoned_ = true;
    queue_.clear();
    if (!done_)
        lane_.cancel(ticket_);
}

bool LaneCall::on_head(const http::ResponseHead& head) {
    return !abandoned_ && assembler_.on_head(head);
}

Take LaneCall::on_chunk(std::string_view bytes) {
    if (abandoned_)
        return Take::abort;
    if (assembler_.streaming() && queued_bytes_ >= kQueuedLimit) {
        paused_ = true;
        return Take::pause;
    }
    return assembler_.on_chunk(bytes) ? Take::accept : Take::abort;
}

void LaneCall::on_done(Result<http::ResponseHead> outcome) {
    done_ = true;
    auto dispatched = assembler_.finish(outcome);
    if (!dispatched) {
        push(Event{Event::Kind::whole, text_reply(502, api_ ? kUnreachable : dispatched.error())});
    } else if (dispatched->streamed) {
        push(Event{dispatched->complete ? Event::Kind::end : Event::Kind::cut, {}});
    } else {
        push(Event{Event::Kind::whole, std::move(dispatched->whole)});
    }
}

bool LaneCall::head(Reply head) {
    push(Event{Event::Kind::head, std::move(head)});
    return !abandoned_;
}

bool LaneCall::chunk(std::string_view bytes) {
    if (abandoned_)
        return false;
    queued_bytes_ += bytes.size();
    if (!queue_.empty() && queue_.back().kind == Event::Kind::chunk &&
        queue_.back().reply.body.size() + bytes.size() <= kPieceBytes) {
        queue_.back().reply.body.append(bytes);
        return true;
    }
    push(Event{Event::Kind::chunk, Reply{0, {}, std::string(bytes)}});
    return true;
}

void LaneCall::push(Event event) {
    if (abandoned_)
        return;
    queue_.push_back(std::move(event));
    if (waiting_) {
        waiting_ = false;
        signal_.cancel();
    }
}

asio::awaitable<std::optional<Event>> LaneCall::next() {
    for (;;) {
        if (!queue_.empty()) {
            Event event = std::move(queue_.front());
            queue_.pop_front();
            if (event.kind == Event::Kind::chunk)
                queued_bytes_ -= event.reply.body.size();
            // Resuming may deliver the next pieces at once, into the queue.
            if (paused_ && queued_bytes_ < kQueuedLimit && !done_) {
                paused_ = false;
                lane_.resume(ticket_);
            }
            co_return event;
        }
        if (done_ || abandoned_)
            co_return std::nullopt;
        waiting_ = true;
        signal_.expires_at(asio::steady_timer::time_point::max());
        co_await signal_.async_wait(asio::as_tuple(asio::use_awaitable));
    }
}

LaneForward start_forward(UpstreamLane& lane, const Context& ctx, Outgoing& out,
                          const Target& target, bool api) {
    LaneForward f;
    std::string pq = target.path_and_query();
    f.url = api ? api_url(ctx, pq) : ctx.state->config.web_dev + pq;
    f.may_refresh = api && refreshable(target.path);
    if (api)
        f.token = ctx.state->vault.access();
    const bool office = is_office_proxy(f.url);
    auto request = upstream_request(out, f.url, office, f.token);
    if (!request) {
        f.refused = text_reply(502, request.error());
        return f;
    }
    // Shared rather than copied: a retry after a 401 sends the same bytes again.
    auto body = std::make_shared<const std::string>(std::move(out.body));
    request->shared_body = body;
    if (f.may_refresh)
        f.body = std::move(body);
    DispatchOptions options{
        f.token, api, f.may_refresh ? std::optional<int>(401) : std::nullopt, {}};
    auto call = std::make_shared<LaneCall>(lane, ctx, office, std::move(options), api);
    auto started = lane.start(std::move(*request), call);
    if (!started) {
        f.refused = text_reply(502, kUnreachable);
        return f;
    }
    call->started(*started);
    f.call = std::move(call);
    return f;
}

}  // namespace harbex_desktop::proxy
