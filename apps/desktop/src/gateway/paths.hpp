#pragma once
// How a request path is read, by the gateway when it routes a request and by the shell when it
// judges the window's document: one rule for both. The path is taken as it goes on the wire,
// never percent-decoded or normalised, because that is what the gateway routes by; a browser
// resolves dot segments before it sends a request, so the URL it reports is the path sent.

#include <string_view>

namespace harbex_desktop::proxy {

inline constexpr std::string_view kWsPath = "/harbex/api/v1/ws";
inline constexpr std::string_view kFilePath = "/harbex/shell/file";
// Where the document origin's forwarded paths begin.
inline constexpr std::string_view kOfficeProxyPrefix = "/harbex/api/v1/office-proxy/";

// Forwarded to the service: at least 11 bytes beginning with "/harbex/api" (also "/harbex/apix").
inline bool is_api_path(std::string_view path) {
    return path.size() >= 11 && path.starts_with("/harbex/api");
}

// The gateway's own routes for local files: "/harbex/shell" and everything below it.
inline bool is_shell_path(std::string_view path) {
    return path == "/harbex/shell" || path.starts_with("/harbex/shell/");
}

// The office-proxy test on a URL or path: the text before its first "?" contains
// "/api/v1/office-proxy/" or ends with "/api/v1/office-proxy". Such paths are the document
// server's and are served on its own origin only.
inline bool is_office_proxy(std::string_view url) {
    std::string_view before = url.substr(0, url.find('?'));
    return before.find("/api/v1/office-proxy/") != std::string_view::npos ||
           before.ends_with("/api/v1/office-proxy");
}

// A path whose document is the web client's own page: neither forwarded to the service nor one
// of the gateway's file routes. Only such a document may show in the window's top frame and
// call the shell's commands.
inline bool is_page_path(std::string_view path) {
    return !is_api_path(path) && !is_shell_path(path);
}

}  // namespace harbex_desktop::proxy
