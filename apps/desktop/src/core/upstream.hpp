#pragma once
// The shell's own client of the service's account API: login, registration, password change,
// logout, device registration and token refresh. Every call is a JSON POST under
// /harbex/api/v1/auth/ with the shared HTTP client; every reply is read as an Envelope, and
// every failure is one ready-to-show text. Nothing here retries on 401.
//
// All calls block the calling thread (the shared runtime or a worker, never the GTK thread or
// a gateway coroutine). Tokens and passwords never appear in a returned or printed text.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "core/session.hpp"
#include "core/state.hpp"

namespace harbex_desktop::upstream {

using state::ShellState;

// The reply of every service call.
struct Envelope {
    std::int32_t code = 0;  // 0 = success
    std::string message;
    nlohmann::json data;  // null when absent
};

struct RegisterBody {
    std::string email;
    std::string code;
    std::string password;
    std::string name;  // "" when none was given
};

struct PasswordBody {
    std::string old_password;  // "" when none was given
    std::string code;          // "" when none was given
    std::string password;
};

// --- Envelope reading ---

// The body as an Envelope: one JSON object {code, message, data} or the array
// [code, message, data] (trailing elements may be missing), white space around it only;
// `code` an integer within 32 bits, `message` a string when present (null is refused), unknown
// members ignored, a member given twice refused. nullopt when it is not an envelope.
std::optional<Envelope> parse_envelope(std::string_view body);

// "502 Bad Gateway"; a status without a standard reason phrase gets "<unknown status code>".
std::string status_with_reason(int status);

// The reply's envelope, or "云盘服务响应无效（HTTP {}）" with status_with_reason().
Result<Envelope> read_env(const http::Response& reply);

// --- Requests ---

// POSTs `body` as compact JSON to the API origin + `path` with the shell's User-Agent and,
// when given, the bearer token. "无法连接云盘服务" when no reply came, "云盘服务响应无效"
// when its body could not be read, else read_env(). Any HTTP status with an envelope body is
// a result.
Result<Envelope> send(const ShellState& state, std::string_view path, const nlohmann::json& body,
                      const std::optional<std::string>& bearer);
Result<Envelope> post_public(const ShellState& state, std::string_view path,
                             const nlohmann::json& body);
Result<Envelope> post_auth(const ShellState& state, std::string_view path,
                           const nlohmann::json& body, const std::string& access_token);

// The failure text of a reply whose code is not 0: the message as sent, or "操作失败" when
// it is blank.
std::string show(std::string_view message);

// The pair in a reply's data: both "access_token" and "refresh_token" non-empty strings, else
// "登录响应缺少会话".
Result<session::Tokens> tokens_from(const nlohmann::json& data);

// --- Session operations ---

// A sign-in that holds: the session is in use. When the system's store could not keep it,
// `unsaved` says why, and the session lasts for this run only.
struct SignedIn {
    std::optional<std::string> unsaved;
};

// Stores the session of a login or registration reply and registers the device; a failed
// registration ends that session again.
Result<SignedIn> finish_session(ShellState& state, const Envelope& reply);

// How the service took the device: registered, or (code 11508) registered for an account that
// must still change its initial password, whose session is kept for that change.
enum class DeviceRegistration { registered, must_change_password };
Result<DeviceRegistration> register_device(ShellState& state);

// Exchanges the refresh token for a new pair. The caller holds state.vault.refresh_lock() for
// the whole call. Only the service's refusal of the token ends the session (ends_session). No
// reply within the client's refresh_timeout, an unreadable reply, any other refusal (a 429,
// 400 or 403, a failing service) or a reply without a pair keep it and fail with a text. The
// new pair is used at once and stored behind the caller (ShellState::keep_tokens); callers
// read the new access token from the vault afterwards.
Status refresh_holding_lock(ShellState& state);

// Whether a refresh reply ends the session: status 401, or an envelope code saying the token
// is invalid or expired, or that the account may no longer hold a session.
bool ends_session(int status, std::optional<std::int32_t> code);

// For a caller that met a 401 when Vault::failed_refreshes() was `failures_seen` and now holds
// the refresh lock: fails at once with "无法连接云盘服务" when a refresh failed meanwhile,
// otherwise runs `refresh` and counts its failure when the session outlives it.
Status refresh_after_waiting(ShellState& state, std::uint64_t failures_seen,
                             const std::function<Status(ShellState&)>& refresh);

// --- Account operations (the bodies of the account commands) ---

Result<SignedIn> login(ShellState& state, std::string_view email, std::string_view password);
// The service's "register" (a reserved word in C++).
Result<SignedIn> register_account(ShellState& state, const RegisterBody& body);
Status change_password(ShellState& state, const PasswordBody& body);
// Never fails: the session ends whatever the service answers.
void logout(ShellState& state);

}  // namespace harbex_desktop::upstream
