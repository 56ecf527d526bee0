/*
 * Turns one request to the release channel into an answer for the page. check calls fetch_chosen,
 * which builds the query from the compiled-in version and build and the remembered tenant, adds
 * the session's token, sends it and hands the parsed JSON to interpret. Two outcomes must stay
 * apart on the way back: a failed Result carries a text, while a successful one holding no release
 * means there is no update.
 */
#include "update/release_check.hpp"

#include "core/config.hpp"
#include "core/text.hpp"
#include "update/tenant.hpp"

namespace harbex_desktop::update {
namespace {

constexpr std::string_view kCannotCheck = "暂时无法检查更新";
constexpr std::string_view kUnreadable = "更新信息无法读取";

// The whole reply, at most kReleaseReplyLimit bytes of body; nothing when no reply head came.
std::optional<http::Collected> fetch(const state::ShellState& state, const http::Request& request) {
    http::Collected reply = state.http->collect(request, kReleaseReplyLimit);
    if (!reply.answered)
        return std::nullopt;
    return reply;
}

// One JSON value with nothing but JSON white space around it.
std::optional<nlohmann::json> parse_whole(std::string_view body) {
    // The parser would skip a byte-order mark; a reply starting with one is not plain JSON.
    if (body.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    auto value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

}  // namespace

std::string current_text() {
    return text::format("{}（{}）", kCurrentVersion, std::to_string(kCurrentBuild));
}

nlohmann::ordered_json to_json(const UpdateCheck& check) {
    nlohmann::ordered_json out;
    out["current"] = check.current;
    out["version"] = check.version;
    out["build"] = check.build;
    out["notes"] = check.notes;
    out["force"] = check.force;
    out["available"] = check.available;
    return out;
}

// Without a chosen release the version and notes stay empty, build stays 0 and available stays
// false; only the running version is filled in.
UpdateCheck to_update_check(const std::optional<Chosen>& chosen) {
    UpdateCheck out;
    out.current = current_text();
    if (chosen) {
        out.version = chosen->version;
        out.build = chosen->build;
        out.notes = chosen->notes;
        out.force = chosen->force;
        out.available = true;
    }
    return out;
}

// A space becomes "%20", not "+": "a+b c" gives "a%2Bb%20c".
std::string query_escape(std::string_view raw) {
    return text::percent_encode(raw, [](unsigned char c) {
        return text::is_ascii_alnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_';
    });
}

std::string release_query(std::string_view api_origin, std::string_view platform_word,
                          std::string_view version, std::uint64_t build, std::string_view tenant) {
    std::string url = config::trim_slash(api_origin);
    url += "/harbex/api/v1/desktop/release?platform=";
    // The platform word goes in unescaped, so it must hold only characters that a query takes as
    // they are.
    url += platform_word;
    url += "&version=" + query_escape(version);
    url += "&build=" + std::to_string(build);
    if (!tenant.empty())
        url += "&tenant_id=" + query_escape(tenant);
    return url;
}

std::optional<std::string> bearer_token(const state::ShellState& state) {
    auto tokens = state.vault.current();
    if (!tokens)
        return std::nullopt;
    // A token of nothing but white space counts as signed out, so no bare "Bearer " header is
    // sent.
    std::string access = text::trim(tokens->access);
    if (access.empty())
        return std::nullopt;
    return access;
}

http::Request authed(const state::ShellState& state, std::string url) {
    http::Request request;
    request.method = "GET";
    request.url = std::move(url);
    if (auto token = bearer_token(state))
        request.headers.push_back({"Authorization", "Bearer " + *token});
    return request;
}

Result<std::optional<Chosen>> fetch_chosen(const state::ShellState& state) {
    // The tenant text is a temporary; it lives until release_query has returned, which is as long
    // as the view of it is used.
    auto url = release_query(state.config.api_origin, kPlatformWord, kCurrentVersion, kCurrentBuild,
                             remembered_tenant());
    auto reply = fetch(state, authed(state, std::move(url)));
    if (!reply)
        return fail(std::string(kCannotCheck));
    std::optional<nlohmann::json> parsed;
    // A reply that was cut short is not parsed; it stays without a value and fails below.
    if (reply->complete)
        parsed = parse_whole(reply->body);
    if (!parsed) {
        // The status only picks the failure text: an HTML page with 200 is unreadable, the same
        // page with 502 means the check was not possible.
        bool success = reply->status >= 200 && reply->status <= 299;
        return fail(std::string(success ? kUnreadable : kCannotCheck));
    }
    // JSON that parsed gets here whatever its status, so an error reply with a JSON body is also
    // judged by interpret.
    return interpret(kCurrentVersion, kCurrentBuild, kPlatformWord, *parsed);
}

Result<UpdateCheck> check(const state::ShellState& state) {
    auto chosen = fetch_chosen(state);
    if (!chosen)
        return fail(chosen.error());
    return to_update_check(*chosen);
}

}  // namespace harbex_desktop::update
