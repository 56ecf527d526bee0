#include "gateway/lane_forward.hpp"

#include <malloc.h>

#include "gateway/header_rules.hpp"

namespace harbex_desktop::proxy {

namespace asio = boost::asio;

namespace {

// A reply held this large leaves free pages behind in the allocator's arenas (one per thread
// that held one), which it would otherwise keep for the process's life.
constexpr std::size_t kGiveBackAfter = 1024 * 1024;

}  // namespace

LaneCall::LaneCall(const Context& ctx, bool office, DispatchOptions options, bool api)
    : assembler_(ctx, office, std::move(options), *this), trim_(ctx.trim.get()), api_(api) {}

// By now the reply has been written and its body freed (the connection wrote it before it let
// the call go).
LaneCall::~LaneCall() {
    if (assembler_.release() < kGiveBackAfter)
        return;
    if (trim_)
        trim_->after_large_reply();
    else
        malloc_trim(0);
}

void LaneCall::abandon() {
    if (abandoned_)
        return;
    abandoned_ = true;
    queue_.clear();
    read_at_ = 0;
    call_.reset();
}

bool LaneCall::on_head(http::ResponseHead& head) {
    return !abandoned_ && assembler_.on_head(head.status, std::move(head.headers));
}

bool LaneCall::on_chunk(std::string_view bytes) {
    return !abandoned_ && assembler_.on_chunk(bytes);
}

void LaneCall::on_done(Result<http::ResponseHead> outcome) {
    done_ = true;
    auto dispatched = assembler_.finish(outcome);
    if (!dispatched) {
        push(Event{Event::Kind::whole, text_reply(502, api_ ? api_failure_text(dispatched.error())
                                                            : dispatched.error())});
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
    // The bytes stay in the call's buffer until `next` reads on: no copy.
    push(Event::borrowing(bytes));
    return true;
}

void LaneCall::push(Event event) {
    if (!abandoned_)
        queue_.push_back(std::move(event));
}

asio::awaitable<std::optional<Event>> LaneCall::next() {
    while (read_at_ == queue_.size() && !done_ && !abandoned_ && call_)
        co_await call_->advance();
    if (read_at_ == queue_.size())
        co_return std::nullopt;
    Event event = std::move(queue_[read_at_++]);
    if (read_at_ == queue_.size()) {
        queue_.clear();
        read_at_ = 0;
    }
    co_return event;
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
    DispatchOptions options{.token = f.token,
                            .scrub = api,
                            .hold_status = f.may_refresh ? std::optional<int>(401) : std::nullopt,
                            .on_head = {}};
    auto call = std::make_shared<LaneCall>(ctx, office, std::move(options), api);
    auto started = lane.start(std::move(*request), *call);
    if (!started) {
        f.refused = text_reply(502, kUnreachable);
        return f;
    }
    call->started(std::move(*started));
    f.call = std::move(call);
    return f;
}

}  // namespace harbex_desktop::proxy
