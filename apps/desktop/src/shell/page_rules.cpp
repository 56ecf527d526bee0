#include "shell/page_rules.hpp"

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>
#include <optional>

#include "gateway/proxy.hpp"

namespace harbex_desktop::window {
namespace {

using nlohmann::ordered_json;

// Loopback in every spelling the engine's address parser leaves: it writes 127.1, 2130706433
// and 0x7f.0.0.1 as 127.0.0.1, an empty or zero host as 0.0.0.0, and IPv6 in its shortest
// form. A user name before "@" is no host, so it is allowed for. Patterns know no alternatives:
// each spelling is a rule of its own.
constexpr std::string_view kLoopback[] = {
    R"(^[^:]+://([^/]*@)?127\.[0-9]+\.[0-9]+\.[0-9]+[:/])",
    R"(^[^:]+://([^/]*@)?0\.0\.0\.0[:/])",
    R"(^[^:]+://([^/]*@)?localhost\.?[:/])",
    R"(^[^:]+://([^/]*@)?[^/@]*\.localhost\.?[:/])",
    R"(^[^:]+://([^/]*@)?\[::1\])",
    R"(^[^:]+://([^/]*@)?\[::\])",
    R"(^[^:]+://([^/]*@)?\[::ffff:7f)",
    R"(^[^:]+://([^/]*@)?\[::ffff:0:0\])",
};

ordered_json rule(std::string pattern, std::string_view action,
                  ordered_json extra = ordered_json::object()) {
    ordered_json trigger{{"url-filter", std::move(pattern)}};
    for (auto& [key, value] : extra.items())
        trigger[key] = value;
    return {{"trigger", std::move(trigger)}, {"action", {{"type", action}}}};
}

// "scheme://host[:port]" as the engine writes it in a URL: lower case, default port left out.
std::optional<std::string> written_origin(std::string_view text) {
    auto url = boost::urls::parse_absolute_uri(text);
    if (!url || !url->has_authority() || url->encoded_host().empty())
        return std::nullopt;
    std::string scheme(url->scheme());
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    std::string host(url->encoded_host());
    for (char& c : host)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::string out = scheme + "://" + host;
    const bool default_port = url->port().empty() || (scheme == "http" && url->port() == "80") ||
                              (scheme == "https" && url->port() == "443");
    if (!default_port)
        out += ":" + std::string(url->port());
    return out;
}

// The origin's pages and its WebSocket address, each as the start of a URL.
std::vector<std::string> starts_of(const std::string& origin) {
    const bool secure = origin.starts_with("https:");
    const std::string rest = origin.substr(origin.find(':'));
    return {"^" + rule_literal(origin) + "/",
            "^" + rule_literal((secure ? "wss" : "ws") + rest) + "/"};
}

}  // namespace

std::string rule_literal(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".*+?()[]{}|^$\\").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

std::string page_rules(const std::vector<std::string>& service_origins) {
    ordered_json rules = ordered_json::array();
    // No cookie goes anywhere but the shell's listeners, which lift every rule below.
    rules.push_back(rule(".*", "block-cookies"));
    for (auto pattern : kLoopback)
        rules.push_back(rule(std::string(pattern), "block"));
    // The service is reached wherever it runs, without cookies.
    std::vector<std::string> service;
    for (const auto& text : service_origins)
        if (auto origin = written_origin(text))
            for (auto& start : starts_of(*origin))
                service.push_back(std::move(start));
    for (const auto& start : service)
        rules.push_back(rule(start, "ignore-previous-rules"));
    for (const auto& start : service)
        rules.push_back(rule(start, "block-cookies"));
    // The document origin is reached by frames only: the top frame shows the app alone.
    for (const auto& start :
         starts_of(proxy::origin_of(proxy::kDocumentAddress, proxy::kDocumentPort)))
        rules.push_back(rule(start, "ignore-previous-rules"));
    rules.push_back(
        rule(".*", "block", {{"resource-type", {"document"}}, {"load-context", {"top-frame"}}}));
    for (const auto& start : starts_of(proxy::origin_of(proxy::kAddress, proxy::kPort)))
        rules.push_back(rule(start, "ignore-previous-rules"));
    return rules.dump();
}

}  // namespace harbex_desktop::window
