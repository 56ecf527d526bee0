/*
 * Decides which headers cross the gateway in each direction and what a reply's headers say about
 * handling its body. Requests are stripped of connection and credential headers before the
 * session's token is added; replies pass through an allow list, with redirects to the office proxy
 * pointed back at the gateway. Other functions read the same headers to choose between holding and
 * streaming a body, and to set the policies a page's browser applies. The code keeps no state:
 * each function works only on its arguments, and many return views into them, so the headers must
 * outlive the result.
 */
#include "gateway/header_rules.hpp"

#include <algorithm>
#include <array>
#include <boost/beast/core/string.hpp>
#include <boost/url/parse.hpp>
#include <type_traits>

#include "core/text.hpp"

namespace harbex_desktop::proxy {
namespace {

// The length first, in place: this runs for every header of every reply, mostly to say no.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && boost::beast::iequals(a, b);
}

bool named(const http::Header& h, std::string_view name) {
    return same_name(h.name, name);
}

// Returns a view into the same storage, so the caller's string must stay alive and unchanged while
// the result is used.
std::string_view trim_ascii(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// The content type as sent; empty when there is none or it is not header text.
std::string_view content_type_of(const http::Headers& headers) {
    // Takes the first content-type when there are several, unlike media_type_of, which then gives
    // up.
    auto raw = header_value(headers, "content-type");
    return raw && valid_header_text(*raw) ? *raw : std::string_view();
}

// Whether `text` holds `mark` (lower case letters) in any case, read in place: setting bit 0x20
// folds a letter's case, and no other character folds onto a letter.
bool holds_folded(std::string_view text, std::string_view mark) {
    auto same = [](char c, char lower) { return static_cast<char>(c | 0x20) == lower; };
    // Written as a sum because `text.size() - mark.size()` would wrap round to a huge number when
    // the text is shorter than the mark.
    for (std::size_t at = 0; at + mark.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < mark.size() && same(text[at + i], mark[i]))
            ++i;
        if (i == mark.size())
            return true;
    }
    return false;
}

// The media type of the reply's only content type as sent (compare it in any case), parameters
// and blanks removed; empty when there is none, more than one, or it is not header text.
std::string_view media_type_of(const http::Headers& headers) {
    // A repeated content-type leaves it open which one a browser follows, so the answer is empty;
    // inert_type and pdf_type then both say no and guard_reply adds the sandbox.
    const http::Header* found = nullptr;
    for (const auto& h : headers) {
        if (!named(h, "content-type"))
            continue;
        if (found)
            return {};
        found = &h;
    }
    if (!found || !valid_header_text(found->value))
        return {};
    std::string_view value = found->value;
    // "Text/HTML; charset=utf-8" gives "Text/HTML"; without a semicolon, find returns npos and
    // substr keeps the whole value.
    return trim_ascii(value.substr(0, value.find(';')));
}

// These characters would end the cookie pair or the header line early, so outgoing_headers sends
// no cookie at all for a token that holds one.
bool cookie_safe(std::string_view token) {
    return token.find_first_of("\n\r ,;") == std::string_view::npos;
}

}  // namespace

bool is_hop(std::string_view name) {
    static constexpr std::array<std::string_view, 8> kHop = {
        "te",      "trailers",           "connection",         "keep-alive", "transfer-encoding",
        "upgrade", "proxy-authenticate", "proxy-authorization"};
    // Compared in place: this runs for every header of every reply.
    return std::any_of(kHop.begin(), kHop.end(),
                       [name](std::string_view hop) { return text::ascii_iequal(name, hop); });
}

// Printable ASCII and tab only. The cast matters: where char is signed, bytes from 0x80 up would
// compare as negative numbers. An empty value passes.
bool valid_header_text(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b < 0x7F);
    });
}

// Looser than valid_header_text: bytes from 0x80 up are allowed, so a UTF-8 "é" (0xC3 0xA9) passes
// here and fails there. Line breaks and other control characters fail in both.
bool valid_header_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b != 0x7F);
    });
}

bool valid_header_name(std::string_view name) {
    // A token's characters: letters, digits and "!#$%&'*+-.^_`|~", looked up in one step each.
    static constexpr auto kToken = [] {
        std::array<bool, 256> token{};
        for (unsigned char c = '0'; c <= '9'; ++c)
            token[c] = true;
        // Sets both cases in one step: for 'b', `c - 'a' + 'A'` is 'B'.
        for (unsigned char c = 'a'; c <= 'z'; ++c)
            token[c] = token[c - 'a' + 'A'] = true;
        for (unsigned char c : std::string_view("!#$%&'*+-.^_`|~"))
            token[c] = true;
        return token;
    }();
    // The empty name needs its own test, since all_of is true for an empty range.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return kToken[static_cast<unsigned char>(c)];
    });
}

http::Headers outgoing_headers(const http::Headers& page, bool office,
                               const std::optional<std::string>& token) {
    http::Headers out;
    for (const auto& h : page) {
        // The lower-case copy serves the comparisons only; the header goes out with the page's own
        // spelling, and the order and repeats of those kept are preserved.
        std::string name = text::ascii_lowercase(h.name);
        if (is_hop(name) || name == "authorization" || name == "content-length" ||
            name == "cookie" || name == "host")
            continue;
        out.push_back(h);
    }
    bool has_token = token && !token->empty();
    // Outside the office proxy the page's authorization header has already been dropped above, so
    // the session's token is the only one the service can see.
    if (!office) {
        if (has_token)
            out.push_back({"authorization", "Bearer " + *token});
        return out;
    }
    // For the office proxy the page's first authorization header is put back, and the session's
    // token travels beside it as a cookie, so neither replaces the other.
    auto own = std::find_if(page.begin(), page.end(),
                            [](const http::Header& h) { return named(h, "authorization"); });
    if (own != page.end() && valid_header_text(own->value))
        out.push_back({"authorization", own->value});
    if (has_token && cookie_safe(*token))
        out.push_back({"cookie", "harbex_at=" + *token});
    return out;
}

// An empty result means the value cannot be used, and rewrite_locations then leaves the header as
// it was. With an office-proxy target, "//host/a?b=1" becomes the gateway origin followed by
// "/a?b=1"; other targets come back merely trimmed.
std::optional<std::string> rewritten_location(std::string_view value,
                                              std::string_view gateway_origin) {
    if (!valid_header_text(value))
        return std::nullopt;
    std::string trimmed(trim_ascii(value));
    std::string result = trimmed;
    // A path on the same host needs no rewriting, but "//host/..." names a host and has to be
    // examined like a full URL.
    if (!(trimmed.starts_with("/") && !trimmed.starts_with("//"))) {
        auto url = boost::urls::parse_uri(trimmed);
        // The parsed URL is a view into the string it was read from, so this one must live as long
        // as `url`. The prefix lets a "//host/..." value, which has no scheme, parse as a URI.
        std::string with_scheme = "https:" + trimmed;
        if (!url)
            url = boost::urls::parse_uri(with_scheme);
        if (url && is_office_proxy(url->buffer())) {
            result = std::string(gateway_origin) + std::string(url->encoded_path());
            if (url->has_query())
                result += "?" + std::string(url->encoded_query());
        }
    }
    if (!valid_header_value(result))
        return std::nullopt;
    return result;
}

void rewrite_locations(http::Headers& headers, std::string_view gateway_origin) {
    for (auto& header : headers) {
        if (!named(header, "location"))
            continue;
        if (auto moved = rewritten_location(header.value, gateway_origin))
            header.value = std::move(*moved);
    }
}

std::optional<std::string_view> header_value(const http::Headers& headers, std::string_view name) {
    for (const auto& h : headers) {
        if (named(h, name))
            return std::string_view(h.value);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> declared_length(const http::Headers& headers) {
    auto value = header_value(headers, "content-length");
    if (!value)
        return std::nullopt;
    std::string_view digits = trim_ascii(*value);
    // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so the sum below
    // cannot overflow; twenty digits could.
    if (digits.empty() || digits.size() > 19)
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : digits) {
        if (!text::is_ascii_digit(c))
            return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

// The order of the tests decides: a disposition wins over the type, and the type over the length.
// "application/problem+json" is held whole at any declared length, while "image/png" is held only
// when its declared length is at most kSmallReply.
bool read_whole(const http::Headers& headers) {
    // A file's bytes are the user's: they pass as sent, whatever their size or type.
    if (header_value(headers, "content-disposition"))
        return false;
    const std::string_view type = content_type_of(headers);
    for (std::string_view mark : {"json", "text", "javascript", "xml", "svg"}) {
        if (holds_folded(type, mark))
            return true;
    }
    if (auto length = declared_length(headers))
        return *length <= kSmallReply;
    // With no usable length, a reply that names its type is streamed and one without a type is
    // held.
    return type.empty();
}

// Compares the exact media type, not a part of it: "image/svg+xml" is not listed, as SVG can carry
// scripts, and so gets the sandbox from guard_reply.
bool inert_type(const http::Headers& headers) {
    static constexpr std::array<std::string_view, 22> kInert = {
        "image/png",       "image/jpeg", "image/gif",        "image/webp",
        "image/avif",      "image/bmp",  "audio/mpeg",       "audio/mp4",
        "audio/aac",       "audio/ogg",  "audio/wav",        "audio/webm",
        "audio/flac",      "video/mp4",  "video/webm",       "video/ogg",
        "video/quicktime", "text/plain", "application/json", "application/octet-stream",
        "font/woff",       "font/woff2"};
    const std::string_view media = media_type_of(headers);
    return !media.empty() && std::any_of(kInert.begin(), kInert.end(), [media](std::string_view t) {
        return text::ascii_iequal(media, t);
    });
}

bool pdf_type(const http::Headers& headers) {
    return text::ascii_iequal(media_type_of(headers), "application/pdf");
}

// The old headers are erased first so that exactly one of each remains, whatever the reply held.
// Both this and own_frames_only replace the content-security-policy, so the one called last
// decides it.
void guard_reply(http::Headers& headers, Side side) {
    std::erase_if(headers, [](const http::Header& h) {
        return named(h, "x-content-type-options") || named(h, "content-security-policy");
    });
    headers.push_back({"x-content-type-options", "nosniff"});
    if (side == Side::app && !inert_type(headers) && !pdf_type(headers))
        headers.push_back({"content-security-policy", "sandbox"});
}

void own_frames_only(http::Headers& headers) {
    std::erase_if(headers, [](const http::Header& h) {
        return named(h, "x-frame-options") || named(h, "content-security-policy");
    });
    headers.push_back({"content-security-policy", std::string(kOwnFramesPolicy)});
    headers.push_back({"x-frame-options", std::string(kOwnFramesOption)});
}

// Looked up by length first: this runs for every header of every reply, and most lengths hold
// one name or none.
bool passes_reply_header(std::string_view name, Side) {
    auto any_of = [name](std::initializer_list<std::string_view> passed) {
        return std::any_of(passed.begin(), passed.end(),
                           [name](std::string_view p) { return text::ascii_iequal(name, p); });
    };
    // A name must stand under the case of its own length, or it never matches. Names not listed
    // are dropped, "set-cookie" and "transfer-encoding" among them.
    switch (name.size()) {
        case 3:
            return any_of({"age"});
        case 4:
            return any_of({"etag", "vary", "date"});
        case 6:
            return any_of({"pragma"});
        case 7:
            return any_of({"expires"});
        case 8:
            return any_of({"location"});
        case 11:
            return any_of({"retry-after"});
        case 12:
            return any_of({"content-type"});
        case 13:
            return any_of({"content-range", "accept-ranges", "cache-control", "last-modified"});
        case 14:
            return any_of({"content-length"});
        case 16:
            return any_of({"content-encoding", "content-language", "www-authenticate"});
        case 19:
            return any_of({"content-disposition"});
        default:
            return false;
    }
}

// Reads each comma-separated coding of every transfer-encoding header: "gzip, chunked" fails at
// "gzip", while "chunked", empty items and a missing header pass. The check has to see the
// service's headers, because passes_reply_header drops this one.
bool plain_transfer(const http::Headers& headers) {
    for (const auto& h : headers) {
        if (!named(h, "transfer-encoding"))
            continue;
        std::string_view rest = h.value;
        while (!rest.empty()) {
            auto comma = rest.find(',');
            std::string_view coding = trim_ascii(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (!coding.empty() && !boost::beast::iequals(coding, "chunked") &&
                !boost::beast::iequals(coding, "identity"))
                return false;
        }
    }
    return true;
}

namespace {

// Headers given as an rvalue move into the reply rather than being copied.
template <class Headers>
Reply filtered_reply(int status, Headers& headers, std::string body, bool whole, Side side) {
    Reply reply{static_cast<unsigned>(status), {}, std::move(body)};
    // Only three-digit statuses can be sent; for others the body and headers are discarded and a
    // fixed reply takes their place.
    if (status < 100 || status > 999)
        return bare_reply(200, "响应无效");
    reply.headers.reserve(headers.size());
    for (auto& h : headers) {
        if (!passes_reply_header(h.name, side))
            continue;
        // `whole` means the body was rewritten, so the service's coding and length no longer
        // describe it.
        if (whole && (same_name(h.name, "content-encoding") || same_name(h.name, "content-length")))
            continue;
        // Reached only by headers on the allow list: a malformed one there replaces the entire
        // reply, while a malformed one off the list has already been skipped.
        if (!valid_header_name(h.name) || !valid_header_value(h.value))
            return bare_reply(200, "响应无效");
        // The caller's overload picks the branch: the const one deduces a const type and copies,
        // the rvalue one moves each string out and leaves the caller's headers unfit for further
        // reading.
        if constexpr (std::is_const_v<Headers>)
            reply.headers.push_back(h);
        else
            reply.headers.push_back(std::move(h));
    }
    return reply;
}

}  // namespace

Reply build_response_body(int status, const http::Headers& headers, std::string body, bool whole,
                          Side side) {
    return filtered_reply(status, headers, std::move(body), whole, side);
}

Reply build_response_body(int status, http::Headers&& headers, std::string body, bool whole,
                          Side side) {
    return filtered_reply(status, headers, std::move(body), whole, side);
}

}  // namespace harbex_desktop::proxy
