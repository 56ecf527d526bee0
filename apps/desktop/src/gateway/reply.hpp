#pragma once
// A reply of the gateway held whole in memory: status, headers in order, body.

#include <string>
#include <string_view>

#include "core/http_client.hpp"

namespace harbex_desktop::proxy {

struct Reply {
    unsigned status = 200;
    http::Headers headers;
    std::string body;
};

inline constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

// What the app's own pages are served with: only a page of the app's origin may frame them, so
// no other page (the document origin's included) can lay the signed-in app under its own.
inline constexpr std::string_view kOwnFramesPolicy = "frame-ancestors 'self'";
inline constexpr std::string_view kOwnFramesOption = "SAMEORIGIN";

// A text of the gateway's own making, with `content-type` text/plain.
inline Reply text_reply(unsigned status, std::string_view text) {
    return Reply{status, {{"content-type", std::string(kPlainText)}}, std::string(text)};
}

// A text with no header at all (the picked-file endpoint's and the invalid-reply texts).
inline Reply bare_reply(unsigned status, std::string_view text) {
    return Reply{status, {}, std::string(text)};
}

}  // namespace harbex_desktop::proxy
