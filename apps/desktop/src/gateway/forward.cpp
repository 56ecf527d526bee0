#include "gateway/forward.hpp"

#include <mutex>

#include "gateway/header_rules.hpp"
#include "gateway/scrub.hpp"

namespace harbex_desktop::proxy {
namespace {

constexpr const char* kUnreachable = "无法连接云盘服务";

bool any_line_break(const http::Headers& headers) {
    for (const auto& h : headers) {
        if (h.name.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos ||
            h.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return true;
    }
    return false;
}

// A reply read whole: decoded and scrubbed when asked, then assembled for the page.
Result<Reply> finish_whole(const http::ResponseHead& head, http::Headers headers, std::string body,
                           bool scrub) {
    if (scrub) {
        if (auto coding = http::find_header(headers, "content-encoding")) {
            // The page gets no content-encoding with a scrubbed reply, so it must get the
            // decoded bytes, JSON or not.
            auto decoded = decode_content(body, *coding);
            if (!decoded)
                return fail(decoded.error());
            body = std::move(*decoded);
        }
        auto scrubbed = scrub_json(body);
        if (!scrubbed)
            return fail(scrubbed.error());
        if (*scrubbed)
            body = std::move(**scrubbed);
    }
    return build_response_body(head.status, headers, std::move(body), scrub);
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

Result<Dispatched> dispatch(const Context& ctx, const Outgoing& out, const std::string& url,
                            const DispatchOptions& options, ReplySink& sink) {
    bool office = is_office_proxy(url);
    http::Request request;
    request.method = out.method;
    request.url = url;
    request.headers = outgoing_headers(out.headers, office, options.token);
    // A line break in a value would let the page write headers of its own choosing.
    if (any_line_break(request.headers))
        return fail(kUnreachable);
    request.body = out.body;

    http::ResponseHead head;
    http::Headers headers;  // the reply's headers after the location rewrite
    bool got_head = false, whole = true, hold = false, too_large = false;
    std::string body;

    auto on_head = [&](const http::ResponseHead& h) {
        head = h;
        got_head = true;
        headers = h.headers;
        if (office)
            rewrite_locations(headers, ctx.origin());
        whole = read_whole(headers, office);
        hold = !whole && options.hold_status && h.status == *options.hold_status;
        if (options.on_head)
            options.on_head();
        if (whole || hold)
            return true;
        return sink.head(build_response_body(h.status, headers, {}, false));
    };
    auto on_chunk = [&](std::string_view bytes) {
        if (!whole && !hold)
            return sink.chunk(bytes);
        if (body.size() + bytes.size() > kWholeLimit) {
            too_large = true;
            return false;
        }
        body.append(bytes);
        return true;
    };

    auto sent = ctx.state->http->stream(request, on_head, on_chunk);
    if (!got_head)
        return fail(kUnreachable);
    if (!whole && !hold)
        return Dispatched{true, sent.ok(), {}};
    if (too_large)
        return fail("响应过大");
    if (!sent)
        return fail("读取响应失败");
    if (hold)
        return Dispatched{false, true, build_response_body(head.status, headers, body, false)};
    auto reply = finish_whole(head, std::move(headers), std::move(body), options.scrub);
    if (!reply)
        return fail(reply.error());
    return Dispatched{false, true, std::move(*reply)};
}

Dispatched forward_api(const Context& ctx, const Outgoing& out, std::string_view path,
                       std::string_view path_and_query, ReplySink& sink) {
    auto& state = *ctx.state;
    const std::string url = state.config.api_origin + std::string(path_and_query);
    const Dispatched unreachable{false, true, text_reply(502, kUnreachable)};
    const bool may_refresh = refreshable(path);

    std::optional<std::string> token = state.vault.access();
    DispatchOptions first_options{
        token, true, may_refresh ? std::optional<int>(401) : std::nullopt, {}};
    auto first = dispatch(ctx, out, url, first_options, sink);
    if (!first)
        return unreachable;
    if (first->streamed || first->whole.status != 401 || !may_refresh)
        return std::move(*first);

    // Refreshes happen one at a time; whoever waited here finds the token already replaced.
    std::unique_lock lock(state.vault.refresh_lock());
    std::optional<std::string> now = state.vault.access();
    bool changed = now && (!token || *now != *token);
    if (!changed) {
        if (auto refreshed = ctx.refresh(state); !refreshed) {
            state.clear_tokens();
            return std::move(*first);
        }
        now = state.vault.access();
        if (!now)
            return std::move(*first);
    }
    DispatchOptions retry_options{now, true, std::nullopt, [&lock] { lock.unlock(); }};
    auto retried = dispatch(ctx, out, url, retry_options, sink);
    if (!retried)
        return std::move(*first);
    return std::move(*retried);
}

Dispatched forward_dev(const Context& ctx, const Outgoing& out, std::string_view path_and_query,
                       ReplySink& sink) {
    const std::string url = ctx.state->config.web_dev + std::string(path_and_query);
    auto sent = dispatch(ctx, out, url, DispatchOptions{}, sink);
    if (!sent)
        return Dispatched{false, true, text_reply(502, sent.error())};
    return std::move(*sent);
}

}  // namespace harbex_desktop::proxy
