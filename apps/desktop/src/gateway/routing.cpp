#include "gateway/routing.hpp"

#include <openssl/crypto.h>

#include <boost/url/parse.hpp>

#include "core/text.hpp"
#include "gateway/launch_secret.hpp"

namespace harbex_desktop::proxy {
namespace {

namespace http = boost::beast::http;

bool same_secret(std::string_view given, std::string_view secret) {
    return !secret.empty() && given.size() == secret.size() &&
           CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

}  // namespace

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

bool needs_secret(std::string_view path) {
    return is_api_path(path) || path == kFilePath;
}

bool carries_secret(const http::fields& headers, std::string_view secret) {
    auto [first, last] = headers.equal_range(http::field::cookie);
    for (auto it = first; it != last; ++it) {
        std::string_view rest = it->value();
        while (!rest.empty()) {
            auto semi = rest.find(';');
            std::string_view pair = text::trim_ows(rest.substr(0, semi));
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            auto eq = pair.find('=');
            if (eq == std::string_view::npos)
                continue;
            if (text::trim_ows(pair.substr(0, eq)) != kSecretCookie)
                continue;
            std::string_view value = text::trim_ows(pair.substr(eq + 1));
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
