/*
 * Writes a reply's HTTP/1 head straight into a string, without building a Beast message. The
 * status line comes first, then the header fields, then the connection and length lines with the
 * blank line that ends the head. Everything is appended, so text already in the string stays.
 */
#include "gateway/reply_head.hpp"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/status.hpp>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/text.hpp"

namespace harbex_desktop::proxy {
namespace {

// Beast keeps a field's name and value lengths, each with two bytes of punctuation, in 16 bits.
bool fits_beast_field(const http::Header& h) {
    // The limit is 65535, so a name or value of 65533 bytes still fits.
    constexpr std::size_t kMost = std::numeric_limits<std::uint16_t>::max();
    return h.name.size() + 2 <= kMost && h.value.size() + 2 <= kMost;
}

}  // namespace

void append_status_line(std::string& out, unsigned version, unsigned status) {
    const auto reason =
        boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
    out += "HTTP/";
    // Version is major times ten plus minor: 11 gives "1.1".
    out += static_cast<char>('0' + version / 10);
    out += '.';
    out += static_cast<char>('0' + version % 10);
    out += ' ';
    out += static_cast<char>('0' + status / 100);
    out += static_cast<char>('0' + status / 10 % 10);
    out += static_cast<char>('0' + status % 10);
    out += ' ';
    out.append(reason.data(), reason.size());
    out += "\r\n";
}

void append_head_end(std::string& out, unsigned version, bool keep_alive, std::size_t length) {
    // HTTP/1.1 stays open by default and 1.0 closes, so only a departure from the default is
    // written.
    if (version >= 11 && !keep_alive)
        out += "Connection: close\r\n";
    else if (version < 11 && keep_alive)
        out += "Connection: keep-alive\r\n";
    // A 64-bit length has at most 20 digits, so the conversion cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, length);
    out += "Content-Length: ";
    out.append(digits, end.ptr);
    out += "\r\n\r\n";
}

bool whole_reply_head(std::string& out, unsigned version, const Reply& reply, bool keep_alive) {
    // Keeps the status at three digits and each version part at one.
    if (reply.status < 100 || reply.status > 999 || version > 99)
        return false;
    // All fields are checked before the first append, so a refusal leaves `out` untouched.
    for (const auto& h : reply.headers) {
        if (!fits_beast_field(h) || boost::beast::iequals(h.name, "connection"))
            return false;
    }
    append_status_line(out, version, reply.status);
    for (const auto& h : reply.headers) {
        // The body's own length replaces whatever length the reply named.
        if (boost::beast::iequals(h.name, "content-length"))
            continue;
        out += h.name;
        out += ": ";
        out += text::trim_ows(h.value);
        out += "\r\n";
    }
    append_head_end(out, version, keep_alive, reply.body.size());
    return true;
}

}  // namespace harbex_desktop::proxy
