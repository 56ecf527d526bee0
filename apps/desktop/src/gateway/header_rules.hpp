#pragma once
// The header rules of forwarding, both ways: what the page's request may carry to the service,
// what of the service's reply reaches the page, and which replies are read whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "gateway/paths.hpp"
#include "gateway/reply.hpp"
#include "gateway/routing.hpp"

namespace harbex_desktop::proxy {

inline constexpr std::size_t kSmallReply = 8u * 1024 * 1024;

// The eight hop-by-hop names (ASCII case folded); "trailers" as that list spells it.
bool is_hop(std::string_view name);

// Visible ASCII and tab: text that can be read as a header value.
bool valid_header_text(std::string_view value);
// No control character other than tab, no DEL: a value that can be written as a header.
bool valid_header_value(std::string_view value);
bool valid_header_name(std::string_view name);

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

// Whether a reply is read whole (text-like, small, or neither typed nor sized) or streamed (a
// file's content as Content-Disposition marks it, large or unsized binary). Office-proxy replies
// are read as every other API reply, so their token fields are scrubbed as well.
bool read_whole(const http::Headers& headers);

// Whether a reply's one content type is on the short list of types that show without running
// anything (raster images, audio, video, plain text, JSON, bytes), judged by the media type as a
// browser reads it. Anything else, no type or two types included, could become a document.
bool inert_type(const http::Headers& headers);

// Whether the reply's one content type is exactly PDF: its preview frame runs the web view's
// viewer, which a sandbox would stop; with nosniff the bytes are read as PDF and nothing else.
bool pdf_type(const http::Headers& headers);

// Every reply of API, office-proxy and picked-file paths gets "X-Content-Type-Options: nosniff";
// on the app's origin every one that could become a document (not inert, not PDF) also gets
// "Content-Security-Policy: sandbox": shown in the window it runs no script and has no origin
// of its own, so it cannot reach the app's origin and the shell's commands. The document
// server's own origin runs its pages as they are.
void guard_reply(http::Headers& headers, Side side);

// A reply on the app's origin that is one of the app's own pages (the development server's,
// forwarded): the service's framing rules replaced by the app's own, as the web files carry.
void own_frames_only(http::Headers& headers);

// Whether a service's reply header reaches the page: one allow-list, for both origins, of what
// the page and the web view need. Nothing that changes the loopback origins' state passes
// (cookies, site data, refreshes, security policies, a worker scope wider than the worker's own
// folder, which on the document origin would let a worker answer for the editor page itself).
bool passes_reply_header(std::string_view name, Side side);

// The value of the first header of that name (any case), read in place.
std::optional<std::string_view> header_value(const http::Headers& headers, std::string_view name);

// The reply's Content-Length when it declares one.
std::optional<std::uint64_t> declared_length(const http::Headers& headers);

// Whether a reply's transfer codings are at most "chunked" (which the reader undoes): any other
// coding would reach the page as raw bytes with their coding dropped, so such a reply is refused.
bool plain_transfer(const http::Headers& headers);

// The service's status and headers for the page: only what `passes_reply_header` lets through,
// and with `whole` not content-encoding and content-length either. A reply that cannot be
// written becomes 200 "响应无效" without headers.
Reply build_response_body(int status, const http::Headers& headers, std::string body, bool whole,
                          Side side = Side::app);
// The same, taking the headers that pass instead of copying them.
Reply build_response_body(int status, http::Headers&& headers, std::string body, bool whole,
                          Side side = Side::app);

}  // namespace harbex_desktop::proxy
