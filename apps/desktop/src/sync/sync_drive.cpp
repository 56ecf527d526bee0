// The sync drive's service calls: one request, the reply envelope, and the one refresh and
// retry on 401 that every authenticated call shares.

#include "sync/sync_drive.hpp"

#include <mutex>
#include <thread>

#include "core/text.hpp"
#include "core/upstream.hpp"
#include "sync/session_refresh.hpp"

namespace harbex_desktop::sync_drive {
namespace {

// retryable_download looks for parts of the first two texts, so a signed URL request that failed
// this way is tried again.
constexpr std::string_view kUnreachable = "无法连接云盘服务";
constexpr std::string_view kUnreadable = "云盘服务响应无效";
constexpr std::string_view kListingFailed = "读取云盘目录失败";

// Fails only when no usable reply arrived. An error status such as 401 or 500 is still a
// successful result, and callers judge it from RawReply.
Result<RawReply> send(ShellState& state, const char* method, const std::string& path,
                      const std::string* body, const std::optional<std::string>& token) {
    http::Request req;
    req.method = method;
    req.url = state.config.api_origin + path;
    req.headers.push_back({"accept", "application/json"});
    if (body)
        req.headers.push_back({"content-type", "application/json"});
    req.headers.push_back({"user-agent", state.user_agent});
    if (token)
        req.headers.push_back({"authorization", "Bearer " + *token});
    if (body)
        req.body = *body;

    http::Collected reply = state.http->collect(req);
    // Tested before complete, so an oversized reply keeps its own text instead of being reported
    // as unreadable.
    if (reply.too_large)
        return fail(std::string(http::kReplyTooLarge));
    // The client's own error text is dropped: it means nothing to the user.
    if (!reply.complete)
        return fail(std::string(reply.answered ? kUnreadable : kUnreachable));
    return RawReply{static_cast<std::uint16_t>(reply.status), text::lossy_utf8(reply.body)};
}

}  // namespace

Result<RawReply> request(ShellState& state, const std::string& path,
                         const std::optional<std::string>& token) {
    return send(state, "GET", path, nullptr, token);
}

Result<RawReply> post_raw(ShellState& state, const std::string& path, const std::string& body,
                          const std::optional<std::string>& token) {
    return send(state, "POST", path, &body, token);
}

Result<RawReply> delete_raw(ShellState& state, const std::string& path,
                            const std::optional<std::string>& token) {
    return send(state, "DELETE", path, nullptr, token);
}

// The envelope's code decides success, not the HTTP status. The status enters the text only when
// the body is no envelope, and that is where resolve_remote finds "HTTP 404" for an absent
// endpoint.
Result<json> data_of(const RawReply& reply) {
    auto env = upstream::parse_envelope(reply.body);
    if (!env)
        return fail(text::format("云盘服务响应无效（HTTP {}）", std::to_string(reply.status)));
    if (env->code != 0) {
        if (text::trim(env->message).empty())
            return fail(std::string(kListingFailed));
        return fail(env->message);
    }
    return env->data;
}

// Calls send_once at most twice, so it must be repeatable and take its token from the argument. A
// transport failure or any status but 401 is returned untouched.
Result<RawReply> send_with_refresh(ShellState& state, const SendOnce& send_once) {
    auto first = send_once(state.vault.access());
    if (!first || first->status != 401)
        return first;
    // Read before waiting for the lock, so a refresh that fails during the wait can be told from
    // an older failure.
    const std::uint64_t failures_seen = state.vault.failed_refreshes();
    {
        // Held only around the refresh itself; its own request runs under it.
        std::lock_guard hold(state.vault.refresh_lock());
        if (auto refreshed = upstream::refresh_after_waiting(state, failures_seen,
                                                             upstream::refresh_holding_lock);
            !refreshed)
            return fail(refreshed.error());
    }
    // The token is read from the vault again because the refresh may have replaced it. This reply
    // is final, even if it is another 401.
    return send_once(state.vault.access());
}

Result<json> get_data(ShellState& state, const std::string& path) {
    auto reply = send_with_refresh(state, [&](const std::optional<std::string>& token) {
        return request(state, path, token);
    });
    if (!reply)
        return fail(reply.error());
    return data_of(*reply);
}

// The same body is sent again if the first attempt was answered with 401.
Result<json> post_data(ShellState& state, const std::string& path, const std::string& body) {
    auto reply = send_with_refresh(state, [&](const std::optional<std::string>& token) {
        return post_raw(state, path, body, token);
    });
    if (!reply)
        return fail(reply.error());
    return data_of(*reply);
}

// An empty result means no usable id, and callers have to check for it, as resolve_remote does
// before building a path.
std::string json_id(const json* value) {
    if (!value)
        return {};
    if (value->is_string())
        return value->get<std::string>();
    // Has to precede the signed test, because is_number_integer is also true for unsigned values.
    // 9223372036854775808 would otherwise turn negative; here it gives "". Fractional numbers fall
    // through to "" as well.
    if (value->is_number_unsigned()) {
        auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return {};
        return std::to_string(u);
    }
    if (value->is_number_integer())
        return std::to_string(value->get<std::int64_t>());
    return {};
}

std::string path_segment(std::string_view id) {
    return text::percent_encode(id, [](unsigned char c) {
        return text::is_ascii_alnum(static_cast<char>(c)) || c == '-' || c == '_' || c == '~';
    });
}

// ---- Test seams ----

namespace {
std::mutex sleeper_mutex;
// A function-local static, so the default sleeper exists by the first call from anywhere. Access
// it only with sleeper_mutex held.
Sleeper& sleeper_slot() {
    static Sleeper s = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    return s;
}
}  // namespace

// After the swap the parameter holds the old sleeper, which a test can pass back to restore it.
Sleeper set_sleeper(Sleeper sleeper) {
    std::lock_guard lock(sleeper_mutex);
    std::swap(sleeper_slot(), sleeper);
    return sleeper;
}

// The sleeper is copied under the lock and run outside it. Holding the mutex through the wait
// would make concurrent sleeps queue up and block set_sleeper.
void sleep_for(std::chrono::milliseconds wait) {
    Sleeper s;
    {
        std::lock_guard lock(sleeper_mutex);
        s = sleeper_slot();
    }
    s(wait);
}

}  // namespace harbex_desktop::sync_drive
