/*
 * Decides whether a caller's page may use the shell's commands. Configuration patterns become
 * RemoteOrigin values once, and Acl::admits later holds each caller's window, frame and URL
 * against them. URL checks go through one strict parser, so same_origin and admitted_page cannot
 * disagree on what an origin is.
 */
#include "shell/acl.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <optional>

#include "gateway/paths.hpp"

namespace harbex_desktop::commands {
namespace {

std::optional<boost::urls::url> parse_same_origin(const RemoteOrigin& origin,
                                                  std::string_view text) {
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed)
        return std::nullopt;
    boost::urls::url url(*parsed);
    if (url.scheme_id() != boost::urls::scheme::http || origin.scheme != "http")
        return std::nullopt;
    if (url.has_userinfo() || url.host_type() != boost::urls::host_type::ipv4)
        return std::nullopt;
    if (url.host_address() != origin.host)
        return std::nullopt;
    // The port is compared as text, so it must be written out and in plain form: "017321" does not
    // match 17321.
    if (!url.has_port() || url.port() != std::to_string(origin.port))
        return std::nullopt;
    // The authority must end at the path's "/": "127.0.0.1:17321.evil.example" is no port.
    if (!url.encoded_path().starts_with("/"))
        return std::nullopt;
    return url;
}

}  // namespace

Result<RemoteOrigin> parse_remote_pattern(std::string_view pattern) {
    if (!pattern.ends_with("/*"))
        return fail("origin pattern without /*: " + std::string(pattern));
    auto parsed = boost::urls::parse_absolute_uri(pattern.substr(0, pattern.size() - 1));
    if (!parsed || !parsed->has_port() || parsed->has_userinfo() ||
        parsed->host_type() != boost::urls::host_type::ipv4)
        return fail("unusable origin pattern: " + std::string(pattern));
    return RemoteOrigin{std::string(parsed->scheme()), std::string(parsed->host()),
                        parsed->port_number()};
}

bool same_origin(const RemoteOrigin& origin, std::string_view url) {
    return parse_same_origin(origin, url).has_value();
}

bool admitted_page(const RemoteOrigin& origin, std::string_view text) {
    auto url = parse_same_origin(origin, text);
    // The path goes over still percent-encoded and without query or fragment, leaving any decoding
    // to is_page_path.
    return url && proxy::is_page_path(url->encoded_path());
}

// All three checks must pass; a default-constructed Acl has no windows and so admits nobody.
bool Acl::admits(const Caller& caller) const {
    if (!caller.top_frame)
        return false;
    if (std::find(windows_.begin(), windows_.end(), caller.window) == windows_.end())
        return false;
    return std::any_of(origins_.begin(), origins_.end(),
                       [&](const RemoteOrigin& o) { return admitted_page(o, caller.frame_url); });
}

}  // namespace harbex_desktop::commands
