#pragma once
// Web addresses the way browsers read them (WHATWG URL parsing), for the special schemes http,
// https, ws, wss and ftp. The installer address is checked, named and fetched from this one
// reading, so the check and the request can never disagree about where it points: the request
// is sent to `serialize()`, not to the text the service wrote.
//
// Hosts are domains (one with characters beyond ASCII mapped to its punycode form, as browsers
// map it), IPv4 (every numeric form browsers accept, written back dotted) or bracketed IPv6.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex_desktop::update {

struct WebUrl {
    std::string scheme;  // lower case
    std::string username;
    std::string password;
    std::string host;                   // serialised: lower-case domain, dotted IPv4, [IPv6]
    std::optional<std::uint16_t> port;  // absent when omitted or the scheme's default
    std::vector<std::string> path;      // percent-encoded segments; at least one
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The port in effect: the explicit one or the scheme's default.
    std::uint16_t effective_port() const;
    // The address as browsers write it back; the fragment only when asked for.
    std::string serialize(bool with_fragment = true) const;
};

// The address read as an absolute URL; nothing when it does not parse or its scheme is not one
// of the special schemes above.
std::optional<WebUrl> parse_web_url(std::string_view text);

// Same scheme, host and port (an omitted port counting as the scheme's default).
bool same_origin(const WebUrl& a, const WebUrl& b);

}  // namespace harbex_desktop::update
