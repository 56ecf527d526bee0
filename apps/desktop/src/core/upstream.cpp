#include "core/upstream.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <utility>

#include "core/strict_json.hpp"
#include "core/text.hpp"

namespace harbex_desktop::upstream {

namespace {

using nlohmann::json;

constexpr const char* kUnreachable = "无法连接云盘服务";
constexpr const char* kUnreadable = "云盘服务响应无效";
constexpr const char* kNoSession = "未登录";
constexpr const char* kNoTokens = "登录响应缺少会话";
// The service's code for an account that must still change its initial password: the device
// counts as registered and the session is kept.
constexpr std::int32_t kMustChangePassword = 11508;

void print_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The standard reason phrase of each status code, as the failure texts word them.
constexpr std::pair<int, const char*> kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

const char* reason_phrase(int status) {
    for (const auto& [code, text] : kReasons)
        if (code == status)
            return text;
    return nullptr;
}

// Remembering the login never decides an operation: its failure is only printed.
void remember(ShellState& state, std::string_view email, std::string_view password) {
    if (auto saved = session::save_login(state.config.bundle_id, email, password); !saved)
        print_line(text::format("记住账号失败: {}", saved.error()));
}

// The codes with which the service says that the session is over: the token is invalid or
// expired, or the tenant, the user or the account may no longer hold one.
constexpr std::int32_t kSessionOverCodes[] = {10001, 10003, 10004, 11302, 11303, 11506, 11507};

// The reply of one POST to the account API, its body held whole up to the shared bound:
// kUnreachable when no reply came, kUnreadable when its body could not be read.
Result<http::Response> exchange(const ShellState& state, std::string_view path, const json& body,
                                const std::optional<std::string>& bearer,
                                std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    http::Request request;
    request.timeout = timeout;
    request.method = "POST";
    request.url = state.config.api_origin + std::string(path);
    request.headers = {{"accept", "application/json"},
                       {"user-agent", state.user_agent},
                       {"content-type", "application/json"}};
    // The HTTP client keeps headers out of every diagnostic and speaks HTTP/1.1 only, so the
    // bearer never lands in a log or a header-compression table.
    if (bearer)
        request.headers.push_back({"authorization", "Bearer " + *bearer});
    try {
        request.body = body.dump();
    } catch (const json::exception&) {
        return fail(kUnreachable);  // text that is not UTF-8 cannot be sent
    }

    http::Collected reply = state.http->collect(request);
    if (!reply.complete)
        return fail(reply.answered ? kUnreadable : kUnreachable);
    return http::Response{reply.status, std::move(reply.headers), std::move(reply.body)};
}

}  // namespace

std::optional<Envelope> parse_envelope(std::string_view body) {
    auto value = strict_json::parse(body);
    if (!value)
        return std::nullopt;
    const json* code = nullptr;
    const json* message = nullptr;
    const json* data = nullptr;
    if (value->is_object()) {
        auto at = [&](const char* key) -> const json* {
            auto it = value->find(key);
            return it == value->end() ? nullptr : &*it;
        };
        code = at("code");
        message = at("message");
        data = at("data");
    } else if (value->is_array() && !value->empty() && value->size() <= 3) {
        code = &(*value)[0];
        if (value->size() > 1)
            message = &(*value)[1];
        if (value->size() > 2)
            data = &(*value)[2];
    } else {
        return std::nullopt;
    }
    if (!code)
        return std::nullopt;
    auto number = strict_json::as_i32(*code);
    if (!number)
        return std::nullopt;
    if (message && !message->is_string())
        return std::nullopt;
    Envelope env;
    env.code = *number;
    if (message)
        env.message = message->get<std::string>();
    if (data)
        env.data = *data;
    return env;
}

std::string status_with_reason(int status) {
    const char* reason = reason_phrase(status);
    return std::to_string(status) + " " + (reason ? reason : "<unknown status code>");
}

Result<Envelope> read_env(const http::Response& reply) {
    auto env = parse_envelope(reply.body);
    if (!env)
        return fail(text::format("云盘服务响应无效（HTTP {}）", status_with_reason(reply.status)));
    return std::move(*env);
}

Result<Envelope> send(const ShellState& state, std::string_view path, const json& body,
                      const std::optional<std::string>& bearer) {
    auto reply = exchange(state, path, body, bearer);
    if (!reply)
        return fail(reply.error());
    return read_env(*reply);
}

Result<Envelope> post_public(const ShellState& state, std::string_view path, const json& body) {
    return send(state, path, body, std::nullopt);
}

Result<Envelope> post_auth(const ShellState& state, std::string_view path, const json& body,
                           const std::string& access_token) {
    return send(state, path, body, access_token);
}

bool ends_session(int status, std::optional<std::int32_t> code) {
    if (status == 401)
        return true;
    return code && std::find(std::begin(kSessionOverCodes), std::end(kSessionOverCodes), *code) !=
                       std::end(kSessionOverCodes);
}

Status refresh_after_waiting(ShellState& state, std::uint64_t failures_seen,
                             const std::function<Status(ShellState&)>& refresh) {
    if (state.vault.failed_refreshes() != failures_seen)
        return fail(kUnreachable);  // the refresh this call waited for failed: so does it
    auto refreshed = refresh(state);
    if (!refreshed && state.vault.current())
        state.vault.note_failed_refresh();
    return refreshed;
}

std::string show(std::string_view message) {
    if (text::trim(message).empty())
        return "操作失败";
    return std::string(message);
}

Result<session::Tokens> tokens_from(const json& data) {
    if (!data.is_object())
        return fail(kNoTokens);
    auto access = data.find("access_token");
    auto refresh = data.find("refresh_token");
    if (access == data.end() || refresh == data.end() || !access->is_string() ||
        !refresh->is_string())
        return fail(kNoTokens);
    session::Tokens tokens{access->get<std::string>(), refresh->get<std::string>()};
    if (tokens.access.empty() || tokens.refresh.empty())
        return fail(kNoTokens);
    return tokens;
}

Result<SignedIn> finish_session(ShellState& state, const Envelope& reply) {
    if (reply.code != 0)
        return fail(show(reply.message));
    auto tokens = tokens_from(reply.data);
    if (!tokens)
        return fail(tokens.error());
    SignedIn signed_in;
    if (auto saved = state.save_tokens(*tokens); !saved) {
        // A locked keyring is the user's to open: 登录 says so and can be tried again.
        if (saved.error().find(session::kKeyringLocked) != std::string::npos)
            return fail(saved.error());
        // Any other failure the user cannot mend: the service has signed them in, so the
        // session serves this run from memory, and the store is tried again behind the caller.
        state.keep_tokens(*tokens);
        signed_in.unsaved = saved.error();
    }
    auto device = register_device(state);
    if (device)
        return signed_in;  // registered, or the account must still change its password: kept
    state.clear_tokens();
    state.settle_store();  // the sign-in failed: no copy outlives the command
    return fail(device.error());
}

Result<DeviceRegistration> register_device(ShellState& state) {
    auto session = state.vault.current();
    if (!session)
        return fail(kNoSession);
    json body = {{"app_version", state.app_version},
                 {"device_id", state.device_id},
                 {"device_name", state.device_name},
                 {"platform", state.platform}};
    auto reply = post_auth(state, "/harbex/api/v1/auth/device/register", body, session->access);
    if (!reply)
        return fail(reply.error());
    if (reply->code == kMustChangePassword)
        return DeviceRegistration::must_change_password;
    if (reply->code != 0)
        return fail(text::format("设备登记失败：{}", show(reply->message)));
    return DeviceRegistration::registered;
}

Status refresh_holding_lock(ShellState& state) {
    auto session = state.vault.current();
    if (!session)
        return fail(kNoSession);
    auto reply =
        exchange(state, "/harbex/api/v1/auth/refresh", {{"refresh_token", session->refresh}},
                 std::nullopt, state.http->settings().refresh_timeout);
    if (!reply)
        return fail(reply.error());
    auto env = read_env(*reply);
    if (ends_session(reply->status, env ? std::optional(env->code) : std::nullopt)) {
        state.clear_tokens();
        return fail(show(env ? env->message : ""));
    }
    if (!env)
        return fail(env.error());
    if (env->code != 0)
        return fail(show(env->message));
    auto tokens = tokens_from(env->data);
    if (!tokens)
        return fail(tokens.error());
    // Used from now on even when the store cannot take it: the service has already retired
    // the old pair.
    state.keep_tokens(*tokens);
    return {};
}

Result<SignedIn> login(ShellState& state, std::string_view email, std::string_view password) {
    std::string address = text::trim(email);
    if (address.empty() || password.empty())
        return fail("请输入邮箱和密码");
    auto reply = post_public(state, "/harbex/api/v1/auth/email/login",
                             {{"email", address}, {"password", password}});
    if (!reply)
        return fail(reply.error());
    auto done = finish_session(state, *reply);
    if (!done)
        return done;
    remember(state, address, password);
    return done;
}

Result<SignedIn> register_account(ShellState& state, const RegisterBody& body) {
    std::string address = text::trim(body.email);
    json request = {{"code", text::trim(body.code)},
                    {"email", address},
                    {"name", text::trim(body.name)},
                    {"password", body.password}};
    auto reply = post_public(state, "/harbex/api/v1/auth/email/register", request);
    if (!reply)
        return fail(reply.error());
    auto done = finish_session(state, *reply);
    if (!done)
        return done;
    remember(state, address, body.password);
    return done;
}

Status change_password(ShellState& state, const PasswordBody& body) {
    std::string code = text::trim(body.code);
    auto session = state.vault.current();
    if (!session)
        return fail(kNoSession);
    json request = {
        {"code", code}, {"old_password", body.old_password}, {"password", body.password}};
    auto reply =
        post_auth(state, "/harbex/api/v1/auth/email/change-password", request, session->access);
    if (!reply)
        return fail(reply.error());
    if (reply->code != 0)
        return fail(show(reply->message));
    if (auto remembered = session::load_login(state.config.bundle_id))
        remember(state, remembered->email, body.password);
    state.clear_tokens();
    state.settle_store();  // the user ended it: no copy outlives the command
    return {};
}

void logout(ShellState& state) {
    if (auto session = state.vault.current())
        (void)post_auth(state, "/harbex/api/v1/auth/logout", json::object(), session->access);
    state.clear_tokens();
    state.settle_store();  // the user ended it: no copy outlives the command
}

}  // namespace harbex_desktop::upstream
