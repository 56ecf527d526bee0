#include "gateway/routing.hpp"

#include <openssl/crypto.h>

#include <boost/url/parse.hpp>

#include "gateway/launch_secret.hpp"

namespace harbex_desktop::proxy {
namespace {

namespace http = boost::beast::http;

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool same_secret(std::string_view given, std::string_view secret) {
    return !secret.empty() && given.size() == secret.size() &&
           CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percent_decoded(std::string_view s, bool plus_is_space) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (plus_is_space && s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
                   hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::optional<Target> split_target(std::string_view target) {
    if (target == "*")
        return Target{"*", std::nullopt};
    if (target.empty())
        return std::nullopt;
    if (target.front() == '/') {
        auto mark = target.find('?');
        if (mark == std::string_view::npos)
            return Target{std::string(target), std::nullopt};
        return Target{std::string(target.substr(0, mark)), std::string(target.substr(mark + 1))};
    }
    auto url = boost::urls::parse_absolute_uri(target);
    if (!url)
        return std::nullopt;
    Target out;
    out.path = url->encoded_path().empty() ? "/" : std::string(url->encoded_path());
    if (url->has_query())
        out.query = std::string(url->encoded_query());
    return out;
}

Route route_of(http::verb method, std::string_view path) {
    if (path != kWsPath && path != kFilePath)
        return Route::fallback;
    if (method != http::verb::get && method != http::verb::head)
        return Route::method_not_allowed;
    return path == kWsPath ? Route::websocket : Route::shell_file;
}

bool is_api_path(std::string_view path) {
    return path.size() >= 11 && path.starts_with("/harbex/api");
}

bool needs_secret(std::string_view path) {
    return is_api_path(path) || path == kFilePath;
}

bool carries_secret(const http::fields& headers, std::string_view secret) {
    auto [first, last] = headers.equal_range(http::field::cookie);
    for (auto it = first; it != last; ++it) {
        std::string_view rest = it->value();
        while (!rest.empty()) {
            auto semi = rest.find(';');
            std::string_view pair = trim_ows(rest.substr(0, semi));
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            auto eq = pair.find('=');
            if (eq == std::string_view::npos)
                continue;
            if (trim_ows(pair.substr(0, eq)) != kSecretCookie)
                continue;
            std::string_view value = trim_ows(pair.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (same_secret(value, secret))
                return true;
        }
    }
    return false;
}

bool admitted(const http::fields& headers, std::string_view path, std::uint16_t port,
              std::string_view secret) {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string origin = "http://" + host;
    // One Host header, exactly ours: a second one could name another origin to a later hop.
    if (headers.count(http::field::host) != 1 || headers[http::field::host] != host)
        return false;
    auto [first, last] = headers.equal_range(http::field::origin);
    for (auto it = first; it != last; ++it) {
        if (it->value() != origin)
            return false;
    }
    return !needs_secret(path) || carries_secret(headers, secret);
}

}  // namespace harbex_desktop::proxy
