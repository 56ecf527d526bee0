#pragma once
// The editor page: the web client's own page and script that the document origin serves, in
// which the document server's editor is built so that its scripts never run on the app's origin.
// The app frames it and the two speak only by messages.

#include <algorithm>
#include <string>
#include <string_view>

#include "core/http_client.hpp"

namespace harbex_desktop::proxy {

inline constexpr std::string_view kOfficeHostPage = "/harbex/office-host.html";
inline constexpr std::string_view kOfficeHostScript = "/harbex/office-host.js";

// The only web files the document origin serves.
inline bool is_office_host_path(std::string_view path) {
    return path == kOfficeHostPage || path == kOfficeHostScript;
}

// The editor page's Content-Security-Policy: scripts, styles, fonts, calls and frames of the
// document origin only (the editor's own pages among them), and framed by the app alone.
inline std::string office_host_policy(std::string_view app_origin) {
    std::string policy =
        "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; "
        "frame-src 'self'; worker-src 'self'; base-uri 'none'; form-action 'none'; "
        "frame-ancestors ";
    policy += app_origin;
    return policy;
}

// Any reply for the editor page (the development server's too) carries the page's policy only.
inline void set_office_host_policy(http::Headers& headers, std::string_view policy) {
    std::erase_if(headers, [](const http::Header& h) {
        return h.name == "content-security-policy" || h.name == "x-frame-options";
    });
    headers.push_back({"content-security-policy", std::string(policy)});
}

}  // namespace harbex_desktop::proxy
