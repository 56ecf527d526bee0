#pragma once
// The header rules of forwarding, both ways: what the page's request may carry to the service,
// what of the service's reply reaches the page, and which replies are read whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "gateway/reply.hpp"

namespace harbex_desktop::proxy {

inline constexpr std::size_t kSmallReply = 8u * 1024 * 1024;

// The eight hop-by-hop names (ASCII case folded); "trailers" as that list spells it.
bool is_hop(std::string_view name);

// Visible ASCII and tab: text that can be read as a header value.
bool valid_header_text(std::string_view value);
// No control character other than tab, no DEL: a value that can be written as a header.
bool valid_header_value(std::string_view value);
bool valid_header_name(std::string_view name);

// The office-proxy test on a URL or path: the text before its first "?" contains
// "/api/v1/office-proxy/" or ends with "/api/v1/office-proxy".
bool is_office_proxy(std::string_view url);

// The page's headers as they go to the service: hop-by-hop names, authorization,
// content-length, cookie and host dropped; then the credentials (a bearer, or on office-proxy
// paths the page's own authorization and the "harbex_at" cookie).
http::Headers outgoing_headers(const http::Headers& page, bool office,
                               const std::optional<std::string>& token);

// An office-proxy redirect pointed back at the gateway; nothing when the header stays as sent.
std::optional<std::string> rewritten_location(std::string_view value,
                                              std::string_view gateway_origin);

// Every `location` header of an office-proxy reply passed through `rewritten_location`.
void rewrite_locations(http::Headers& headers, std::string_view gateway_origin);

// Whether a reply is read whole (text-like, small, or neither typed nor sized) or streamed
// (office proxy, a file's content as Content-Disposition marks it, large or unsized binary).
bool read_whole(const http::Headers& headers, bool office);

// Whether the reply's content type lets a browser run script in it (HTML, XHTML, SVG, XML and
// XSLT, multipart), or it has none and a browser would guess.
bool script_capable(const http::Headers& headers);

// A script-capable reply of the service gets "Content-Security-Policy: sandbox" and
// "X-Content-Type-Options: nosniff" (in place of the service's own nosniff header): shown in
// the window, it runs no script and has no origin of its own, so it cannot reach the gateway's
// origin and the shell's commands with it.
void confine_documents(http::Headers& headers);

// The reply's Content-Length when it declares one.
std::optional<std::uint64_t> declared_length(const http::Headers& headers);

// The service's status and headers for the page: hop-by-hop, cookie and set-cookie dropped,
// and with `whole` also content-encoding and content-length. A reply that cannot be written
// becomes 200 "响应无效" without headers.
Reply build_response_body(int status, const http::Headers& headers, std::string body, bool whole);

}  // namespace harbex_desktop::proxy
