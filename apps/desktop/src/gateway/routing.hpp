#pragma once
// Which requests the gateway admits and where each goes. Pure functions of the request line
// and headers, so that the rules can be tested and fuzzed without a socket.

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/verb.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/paths.hpp"

namespace harbex_desktop::proxy {

// The request target as received, never percent-decoded.
struct Target {
    std::string path;                  // "/" when the target has an empty path
    std::optional<std::string> query;  // present (maybe empty) when the target has a "?"
    // The path followed, when there is a query, by "?" and the query.
    std::string path_and_query() const { return query ? path + "?" + *query : path; }
};

// Origin-form ("/a?b"), absolute-form ("http://h/a?b") or "*". Nothing for anything else.
std::optional<Target> split_target(std::string_view target);

enum class Route { websocket, shell_file, fallback, method_not_allowed };

// Exact paths; a GET route also answers HEAD; other methods on them are refused with 405.
Route route_of(boost::beast::http::verb method, std::string_view path);

// API, WebSocket and picked-file paths need the per-launch secret cookie.
bool needs_secret(std::string_view path);

// The gateway's own origin: Host exactly "127.0.0.1:{port}", every Origin exactly
// "http://127.0.0.1:{port}", and the secret cookie where `needs_secret` says so.
bool admitted(const boost::beast::http::fields& headers, std::string_view path, std::uint16_t port,
              std::string_view secret);

// Whether the Cookie headers carry the gateway's secret cookie with exactly this value.
bool carries_secret(const boost::beast::http::fields& headers, std::string_view secret);

}  // namespace harbex_desktop::proxy
