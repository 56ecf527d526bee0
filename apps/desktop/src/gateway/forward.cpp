#include "gateway/forward.hpp"

#include <algorithm>
#include <mutex>

#include "core/text.hpp"
#include "core/upstream.hpp"
#include "gateway/header_rules.hpp"
#include "gateway/scrub.hpp"
#include "gateway/token_echo.hpp"

namespace harbex_desktop::proxy {
namespace {

// One pass per text: find_first_of with three characters searches for each of them at every
// position, and this runs for every header of every request.
bool line_break_in(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool any_line_break(const http::Headers& headers) {
    for (const auto& h : headers) {
        if (line_break_in(h.name) || line_break_in(h.value))
            return true;
    }
    return false;
}

// An office-proxy reply that streams with its body checked as it passes: the document server's
// scripts, styles, fonts and documents of any size. Its JSON is held whole (and scrubbed) as
// every other API reply's is, and a file's bytes pass unread.
bool checked_stream(const http::Headers& headers) {
    if (header_value(headers, "content-disposition"))
        return false;
    auto type = header_value(headers, "content-type");
    return !type || text::ascii_lowercase(*type).find("json") == std::string::npos;
}

// A reply read whole: with the scrub, a body that holds a token field (once decoded) is
// rewritten without it, and one that still holds a token's value is refused with 502; every
// other body goes as the service sent it.
Result<Reply> finish_whole(int status, http::Headers headers, std::string body, bool scrub,
                           Side side, const std::vector<std::string>& tokens) {
    if (!scrub)
        return build_response_body(status, std::move(headers), std::move(body), false, side);
    std::string decoded;
    std::string_view readable = body;
    if (auto coding = header_value(headers, "content-encoding")) {
        auto undone = decode_content(body, *coding);
        if (!undone)
            return fail(undone.error());  // what cannot be read cannot be checked
        decoded = std::move(*undone);
        readable = decoded;
    }
    // Read in the encoding the page reads it in: UTF-16 by its mark or its declared charset.
    const std::string_view type = header_value(headers, "content-type").value_or("");
    auto scrubbed = scrub_body(readable, type);
    if (!scrubbed)
        return fail(scrubbed.error());
    if (body_echoes_token(*scrubbed ? std::string_view(**scrubbed) : readable, type, tokens))
        return text_reply(502, kUnreachable);
    if (!*scrubbed)  // no token key, or not JSON: no page reads a token field from it
        return build_response_body(status, std::move(headers), std::move(body), false, side);
    // The page gets the rewritten document without the service's coding and length.
    return build_response_body(status, std::move(headers), std::move(**scrubbed), true, side);
}

}  // namespace

bool refreshable(std::string_view path) {
    for (std::string_view p :
         {"/auth/refresh", "/auth/email/login", "/auth/email/register", "/auth/logout"}) {
        if (path.find(p) != std::string_view::npos)
            return false;
    }
    return true;
}

bool paced_upload(std::string_view method, std::string_view path, std::size_t body_size) {
    return (method == "POST" || method == "PUT") && body_size > 0 &&
           path.find("/upload/") != std::string_view::npos;
}

Result<http::Request> upstream_request(const Outgoing& out, std::string url, bool office,
                                       const std::optional<std::string>& token) {
    http::Request request;
    request.method = out.method;
    request.url = std::move(url);
    request.headers = outgoing_headers(out.headers, office, token);
    // A line break in a value would let the page write headers of its own choosing.
    if (any_line_break(request.headers))
        return fail(kUnreachable);
    return request;
}

ReplyAssembler::ReplyAssembler(const Context& ctx, bool office, DispatchOptions options,
                               ReplySink& sink)
    : ctx_(ctx), office_(office), options_(std::move(options)), sink_(sink) {}

bool ReplyAssembler::on_head(int status, http::Headers headers) {
    status_ = status;
    got_head_ = true;
    headers_ = std::move(headers);
    // A coding the reader does not undo would reach the page raw, its name dropped.
    if (!plain_transfer(headers_)) {
        refused_ = true;
        return false;
    }
    if (office_)
        rewrite_locations(headers_, ctx_.document_origin());
    // A header that reaches the page, a redirect's target among them, never carries a token.
    tokens_ = held_tokens(*ctx_.state, options_.token);
    for (const auto& header : headers_) {
        if (echoes_token(header.value, tokens_) && passes_reply_header(header.name, side())) {
            echoed_ = true;
            return false;
        }
    }
    whole_ = read_whole(headers_);
    checked_ = office_ && checked_stream(headers_);
    if (checked_)
        whole_ = true;  // until it is known to be larger than kHeldFirst
    if (whole_) {
        // Held whole: room for it at once (within the bound), rather than growing by copies.
        body_.reserve(std::min<std::uint64_t>(declared_length(headers_).value_or(0),
                                              checked_ ? kHeldFirst + 1 : kWholeLimit));
    }
    hold_ = !whole_ && options_.hold_status && status == *options_.hold_status;
    if (options_.on_head)
        options_.on_head();
    if (whole_ || hold_)
        return true;
    return sink_.head(build_response_body(status, headers_, {}, false, side()));
}

bool ReplyAssembler::on_chunk(std::string_view bytes) {
    if (flowing_)
        return flow(bytes);
    if (streaming())
        return sink_.chunk(bytes);
    if (checked_ && body_.size() + bytes.size() > kHeldFirst) {
        // Too large to hold: the head goes now and the body follows as it is checked.
        if (!sink_.head(build_response_body(status_, headers_, {}, false, side())))
            return false;
        flowing_ = true;
        check_ = std::make_unique<StreamedEchoCheck>(tokens_, headers_);
        flow_ = std::move(body_);
        body_ = std::string();
        flow_.reserve(kHeldBack + kHeldFirst);
        if (!check_->feed(flow_)) {
            cut_ = true;
            return false;
        }
        return flow(bytes);
    }
    if (body_.size() + bytes.size() > kWholeLimit) {
        too_large_ = true;
        return false;
    }
    body_.append(bytes);
    return true;
}

// The bytes handed on last have been read by now: only the last kHeldBack bytes of what came
// are kept back, so that a token whose spelling ends in the next piece never passes in part.
bool ReplyAssembler::flow(std::string_view bytes) {
    flow_.erase(0, handed_);
    handed_ = 0;
    if (!check_->feed(bytes)) {
        cut_ = true;
        return false;
    }
    flow_.append(bytes);
    if (flow_.size() <= kHeldBack)
        return true;
    handed_ = flow_.size() - kHeldBack;
    return sink_.chunk(std::string_view(flow_).substr(0, handed_));
}

std::size_t ReplyAssembler::release() {
    held_most_ = std::max({held_most_, body_.capacity(), flow_.capacity()});
    body_ = std::string();
    flow_ = std::string();
    check_.reset();
    return held_most_;
}

Result<Dispatched> ReplyAssembler::finish(const Result<http::ResponseHead>& sent) {
    if (!got_head_)
        return fail(kUnreachable);
    if (flowing_) {
        // A token read, or a body that broke off or cannot be decoded: the page's reply ends
        // short, without the bytes kept back.
        if (cut_ || !sent || !check_->finish())
            return Dispatched{true, false, {}};
        // The piece handed on last may not have been read yet: the rest is a view beside it.
        if (handed_ < flow_.size() && !sink_.chunk(std::string_view(flow_).substr(handed_)))
            return Dispatched{true, false, {}};
        return Dispatched{true, true, {}};
    }
    if (refused_)
        return fail("读取响应失败");
    if (echoed_)
        return Dispatched{false, true, text_reply(502, kUnreachable)};
    if (streaming())
        return Dispatched{true, sent.ok(), {}};
    if (too_large_)
        return fail(std::string(http::kReplyTooLarge));
    if (!sent)
        return fail("读取响应失败");
    // A held reply may reach the page as it is (no refresh, no retry): it is read as any other.
    held_most_ = body_.capacity();
    // The headers are not read after this: they move into the page's reply.
    auto reply = finish_whole(status_, std::move(headers_), std::move(body_), options_.scrub,
                              side(), tokens_);
    if (!reply)
        return fail(reply.error());
    return Dispatched{false, true, std::move(*reply)};
}

Result<Dispatched> dispatch(const Context& ctx, const Outgoing& out, const std::string& url,
                            const DispatchOptions& options, ReplySink& sink) {
    bool office = is_office_proxy(url);
    auto request = upstream_request(out, url, office, options.token);
    if (!request)
        return fail(request.error());
    request->body = out.body;
    ReplyAssembler reply(ctx, office, options, sink);
    auto sent = ctx.state->http->stream(
        *request, [&](const http::ResponseHead& h) { return reply.on_head(h); },
        [&](std::string_view bytes) { return reply.on_chunk(bytes); });
    return reply.finish(sent);
}

std::string api_url(const Context& ctx, std::string_view path_and_query) {
    return ctx.state->config.api_origin + std::string(path_and_query);
}

Dispatched retry_after_401(const Context& ctx, const Outgoing& out, const std::string& url,
                           const std::optional<std::string>& token_sent,
                           std::uint64_t failures_seen, Dispatched first, ReplySink& sink) {
    auto& state = *ctx.state;
    std::optional<std::string> now;
    {
        // Refreshes happen one at a time; whoever waited here finds the token already replaced,
        // or the refresh it waited for failed. The retry runs after the lock is given back, so
        // no call waits on another's reply, only on a refresh with a deadline of its own.
        std::lock_guard lock(state.vault.refresh_lock());
        now = state.vault.access();
        bool changed = now && (!token_sent || *now != *token_sent);
        if (!changed) {
            // The refresh itself ends the session when the service refused the token; a
            // service that could not be reached or read leaves it, and only this request fails.
            if (auto refreshed = upstream::refresh_after_waiting(state, failures_seen, ctx.refresh);
                !refreshed) {
                if (!state.vault.current())
                    return first;
                return Dispatched{false, true, text_reply(502, kUnreachable)};
            }
            now = state.vault.access();
            if (!now)
                return first;
        }
    }
    DispatchOptions retry_options{
        .token = now, .scrub = true, .hold_status = std::nullopt, .on_head = nullptr};
    auto retried = dispatch(ctx, out, url, retry_options, sink);
    if (!retried)
        return first;
    return std::move(*retried);
}

}  // namespace harbex_desktop::proxy
