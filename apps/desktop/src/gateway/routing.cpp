/*
 * Splits a request target, picks its route and decides from the headers and path whether the
 * request may pass. The wider admitted combines the checks: the target's own origin, then Host,
 * Origin and the secret cookie, then dot segments and the fetch site. Routing is a separate answer
 * that looks at neither headers nor secret, so a route alone does not mean the request is
 * admitted. Paths stay encoded throughout; decoding happens on temporary copies, for inspection
 * only.
 */
#include "gateway/routing.hpp"

#include <openssl/crypto.h>

#include <boost/beast/core/string.hpp>
#include <boost/url/parse.hpp>

#include "core/text.hpp"
#include "gateway/launch_secret.hpp"

namespace harbex_desktop::proxy {
namespace {

namespace http = boost::beast::http;

// The sizes must match first because CRYPTO_memcmp reads secret.size() bytes from both sides; its
// time does not depend on where they differ. An empty secret matches nothing, not even an empty
// cookie value.
bool same_secret(std::string_view given, std::string_view secret) {
    return !secret.empty() && given.size() == secret.size() &&
           CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

// One round of percent-decoding; malformed escapes stay as written.
std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        int hi = -1, lo = -1;
        // An escape needs two characters after the "%", so a "%2" at the end is copied as it
        // stands. Decoded output is not read again in the same round: "%252e" gives "%2e", and
        // only the next round gives ".".
        if (text[i] == '%' && i + 2 < text.size()) {
            hi = text::hex_digit_value(text[i + 1]);
            lo = text::hex_digit_value(text[i + 2]);
        }
        if (hi >= 0 && lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool plain_dot_segment(std::string_view path) {
    // One pass over the characters: find_first_of with two separators searches for each of
    // them at every position, and this runs for every request.
    std::size_t start = 0;
    // Runs one step past the last character so that the end closes a segment too; otherwise the
    // ".." of "/a/.." would go untested.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\')
            continue;
        const std::string_view segment = path.substr(start, i - start);
        if (segment == "." || segment == "..")
            return true;
        start = i + 1;
    }
    return false;
}

bool same_fetch_site(std::string_view value) {
    std::string_view site = text::trim_ows(value);
    return boost::beast::iequals(site, "same-origin") || boost::beast::iequals(site, "none");
}

// A ";" as written or in any spelling that still decodes to one.
bool holds_parameter(std::string_view path) {
    if (path.find(';') != std::string_view::npos)
        return true;
    if (path.find('%') == std::string_view::npos)
        return false;
    std::string current(path);
    // "%253B" becomes "%3B" in the first round and ";" in the second. A round that changes nothing
    // proves that further decoding cannot reveal one; a path still changing after eight rounds is
    // treated as holding one.
    for (int round = 0; round < 8; ++round) {
        std::string next = percent_decoded(current);
        if (next.find(';') != std::string::npos)
            return true;
        if (next == current)
            return false;
        current = std::move(next);
    }
    return true;
}

}  // namespace

bool has_dot_segment(std::string_view path) {
    if (plain_dot_segment(path))
        return true;
    // Most paths hold no escape: nothing to decode, nothing allocated.
    if (path.find('%') == std::string_view::npos)
        return false;
    std::string current = percent_decoded(path);
    // A server may decode more than once: every spelling that still decodes is read, and a path
    // that still decodes after that many rounds is taken for one.
    for (int round = 0; round < 8; ++round) {
        // Tested after each decoding, since separators can be encoded as well: "/a%2f.." shows its
        // ".." segment only once "%2f" has become "/".
        if (plain_dot_segment(current))
            return true;
        std::string next = percent_decoded(current);
        if (next == current)
            return false;
        current = std::move(next);
    }
    return true;
}

bool fetch_site_allowed(const http::fields& headers, std::string_view path) {
    if (!needs_secret(path))
        return true;
    auto [first, last] = headers.equal_range("sec-fetch-site");
    // Repeated headers must all pass, so one acceptable value cannot cover for another; with no
    // such header the loop does not run and the request passes.
    for (auto it = first; it != last; ++it) {
        if (!same_fetch_site(it->value()))
            return false;
    }
    return true;
}

bool document_path(std::string_view path) {
    return path.starts_with(kOfficeProxyPrefix) && !holds_parameter(path);
}

std::optional<Target> split_target(std::string_view target) {
    if (target == "*")
        return Target{"*", std::nullopt, std::nullopt};
    if (target.empty())
        return std::nullopt;
    if (target.front() == '/') {
        // Only the first "?" divides: "/a?b?c" has the path "/a" and the query "b?c", while "/a?"
        // has an empty query rather than none.
        auto mark = target.find('?');
        if (mark == std::string_view::npos)
            return Target{std::string(target), std::nullopt, std::nullopt};
        return Target{std::string(target.substr(0, mark)), std::string(target.substr(mark + 1)),
                      std::nullopt};
    }
    auto url = boost::urls::parse_absolute_uri(target);
    if (!url)
        return std::nullopt;
    Target out;
    // The encoded accessors keep escapes as received, so the later path checks see the same
    // spelling as for an origin-form target.
    out.absolute = std::string(url->scheme()) + "://" + std::string(url->encoded_authority());
    out.path = url->encoded_path().empty() ? "/" : std::string(url->encoded_path());
    if (url->has_query())
        out.query = std::string(url->encoded_query());
    return out;
}

Route route_of(http::verb method, std::string_view path, Side side) {
    if (side == Side::documents)
        return document_path(path) ? Route::fallback : Route::refused;
    // Comes before the exact matches and the fallback, so an office-proxy path under the API is
    // refused on the app side whatever its method.
    if (is_api_path(path) && is_office_proxy(path))
        return Route::refused;
    if (path != kWsPath && path != kFilePath)
        return Route::fallback;
    if (method != http::verb::get && method != http::verb::head)
        return Route::method_not_allowed;
    return path == kWsPath ? Route::websocket : Route::shell_file;
}

bool needs_secret(std::string_view path) {
    return is_api_path(path) || path == kFilePath;
}

namespace {

// Calls `each(value)` for every cookie of the gateway's own name in one Cookie header's value,
// until it answers true; answers whether one did.
template <typename Each>
bool each_own_cookie(std::string_view rest, Each each) {
    while (!rest.empty()) {
        auto semi = rest.find(';');
        std::string_view pair = text::trim_ows(rest.substr(0, semi));
        // Without a further ";" the rest becomes empty, which ends the loop after this pair; it is
        // advanced before the checks below so that their continue cannot repeat a pair.
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        auto eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        if (text::trim_ows(pair.substr(0, eq)) != kSecretCookie)
            continue;
        // The pair is cut at its first "=", so a value may hold more of them: "=a=b" after the
        // name yields "a=b".
        if (each(text::trim_ows(pair.substr(eq + 1))))
            return true;
    }
    return false;
}

}  // namespace

bool carries_secret(const http::fields& headers, std::string_view secret) {
    auto [first, last] = headers.equal_range(http::field::cookie);
    for (auto it = first; it != last; ++it) {
        // One matching pair is enough, so another cookie of the same name with a different value
        // does not hide the right one. A surrounding pair of quotes is taken off before comparing;
        // the size test keeps a lone quote from counting as both ends.
        if (each_own_cookie(it->value(), [secret](std::string_view value) {
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                return same_secret(value, secret);
            }))
            return true;
    }
    return false;
}

void append_own_cookies(std::string_view cookie_header, std::string& own) {
    each_own_cookie(cookie_header, [&own](std::string_view value) {
        if (!own.empty())
            own += "; ";
        own.append(kSecretCookie).append("=").append(value);
        // Answering false keeps the walk going, so every own pair is collected, including repeats.
        // Values keep their quotes here, and `own` may already hold pairs from an earlier header.
        return false;
    });
}

bool admitted(const http::fields& headers, std::string_view path, std::string_view host,
              std::string_view secret) {
    // One Host header, exactly ours: a second one could name another origin to a later hop.
    if (headers.count(http::field::host) != 1 || headers[http::field::host] != host)
        return false;
    auto [first, last] = headers.equal_range(http::field::origin);
    for (auto it = first; it != last; ++it) {
        const std::string_view origin = it->value();
        if (!origin.starts_with("http://") || origin.substr(7) != host)
            return false;
    }
    return !needs_secret(path) || carries_secret(headers, secret);
}

bool admitted(const http::fields& headers, const Target& target, Side side, std::string_view host,
              std::string_view secret) {
    // Checked apart from Host because an absolute-form target names an origin of its own, which
    // could differ from a correct Host header.
    if (target.absolute &&
        (!target.absolute->starts_with("http://") || target.absolute->substr(7) != host))
        return false;
    // The app's pages are the web files': "." segments are read past and ".." finds no file.
    const bool own_page = side == Side::app && is_page_path(target.path);
    // The page exemption lifts only the dot-segment test; Host, Origin, secret and fetch-site
    // rules still apply to the path as received.
    return admitted(headers, target.path, host, secret) &&
           (own_page || !has_dot_segment(target.path)) && fetch_site_allowed(headers, target.path);
}

}  // namespace harbex_desktop::proxy
