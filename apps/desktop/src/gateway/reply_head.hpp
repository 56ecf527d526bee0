#pragma once
// The status line and header block of a reply held whole, written by hand: beast's serializer
// cost more than everything else in a small forwarded reply. The bytes are beast's own for the
// response write_whole describes: the reply's headers in order (values without surrounding
// blanks), the connection's keep-alive, and its body's length in place of any it named.

#include <cstddef>
#include <string>

#include "gateway/reply.hpp"

namespace harbex_desktop::proxy {

// The two ends of every head the gateway writes by hand, as beast writes them: the status line
// ("HTTP/1.1 200 OK"), and Connection (only where the version's default differs from the
// connection's fate), the body's length and the blank line.
void append_status_line(std::string& out, unsigned version, unsigned status);
void append_head_end(std::string& out, unsigned version, bool keep_alive, std::size_t length);

// Appends to `out` the head for `reply` on an HTTP/1.`version % 10` connection, its body
// `reply.body` (sent or not). False, with `out` unchanged, where only beast's own handling
// covers the reply: a Connection header of its own, a status outside 100..999, a header
// longer than beast's fields hold.
bool whole_reply_head(std::string& out, unsigned version, const Reply& reply, bool keep_alive);

}  // namespace harbex_desktop::proxy
