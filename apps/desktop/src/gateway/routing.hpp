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

// The gateway's two origins: the app's, where the web client and its API live, and the document
// server's, a second listener whose pages, frames and worker never share the app's origin.
enum class Side { app, documents };

// The request target as received, never percent-decoded.
struct Target {
    std::string path;                  // "/" when the target has an empty path
    std::optional<std::string> query;  // present (maybe empty) when the target has a "?"
    // The scheme and authority of an absolute-form target ("http://h:1/a"), as written.
    std::optional<std::string> absolute;
    // The path followed, when there is a query, by "?" and the query.
    std::string path_and_query() const { return query ? path + "?" + *query : path; }
};

// Origin-form ("/a?b"), absolute-form ("http://h/a?b") or "*". Nothing for anything else.
std::optional<Target> split_target(std::string_view target);

enum class Route { websocket, shell_file, fallback, method_not_allowed, refused };

// Exact paths; a GET route also answers HEAD; other methods on them are refused with 405. The
// document side serves `document_path`s only, and the app side never serves office-proxy paths.
Route route_of(boost::beast::http::verb method, std::string_view path, Side side = Side::app);

// Whether a path holds a "." or ".." segment in any spelling: percent-encoded (also more than
// once) and with "\\" as a separator, as a server behind the gateway may read it.
bool has_dot_segment(std::string_view path);

// Whether the browser's Sec-Fetch-Site headers let the request use the session: API, WebSocket
// and picked-file paths, on either origin, only from "same-origin" or "none". The app and the
// document origin are different sites, so neither reaches the other's session, and neither does
// a sandboxed frame. Absent, the other rules decide.
bool fetch_site_allowed(const boost::beast::http::fields& headers, std::string_view path);

// Whether the document origin forwards this path: it begins with the office-proxy prefix and
// holds no ";" parameter in any spelling, which a server behind the gateway may cut away and
// so resolve the path outside the proxy.
bool document_path(std::string_view path);

// API, WebSocket and picked-file paths need the per-launch secret cookie.
bool needs_secret(std::string_view path);

// The gateway's own origin: Host exactly `host` ("127.0.0.1:17321"), every Origin exactly
// "http://{host}", and the secret cookie where `needs_secret` says so.
bool admitted(const boost::beast::http::fields& headers, std::string_view path,
              std::string_view host, std::string_view secret);

// `admitted` on the side's own host, and beyond it: an absolute-form target names exactly that
// origin, the fetch site is allowed, and the path holds no dot segment unless it names one of
// the app's own pages (which the web files resolve themselves and which hold no session).
bool admitted(const boost::beast::http::fields& headers, const Target& target, Side side,
              std::string_view host, std::string_view secret);

// Whether the Cookie headers carry the gateway's secret cookie with exactly this value.
bool carries_secret(const boost::beast::http::fields& headers, std::string_view secret);

// Appends to `own` ("; " between) the pairs of the gateway's own cookie in one Cookie header's
// value. Cookies are kept per host, so other pages of the app's host can fill the app's requests
// with theirs: the gateway keeps only its own, never reading, forwarding or counting the rest.
void append_own_cookies(std::string_view cookie_header, std::string& own);

}  // namespace harbex_desktop::proxy
