#pragma once
// Keeping the session's token values out of what the page gets. The gateway knows the tokens it
// adds; a service that echoes the request back (its Authorization in a JSON field of any name, a
// WWW-Authenticate header, an error text, a redirect that fetch follows) would hand them to the
// page. Such a reply is refused whole instead, whatever key or header carries the value.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.hpp"
#include "core/state.hpp"

namespace harbex_desktop::proxy {

// The token values to look for: the access token the request went with and the pair the session
// holds now. Values too short to be a token are left out: found in ordinary text, they would
// refuse replies that hold no token at all.
std::vector<std::string> held_tokens(const state::ShellState& state,
                                     const std::optional<std::string>& sent);

// Whether `text` holds one of `tokens` as written, percent-encoded (any number of times), behind
// JSON escapes, or in a mix of those spellings: one pass over it (see echo_scan.hpp).
bool echoes_token(std::string_view text, const std::vector<std::string>& tokens);

// Whether any header value does.
bool echoes_token(const http::Headers& headers, const std::vector<std::string>& tokens);

// Whether the page, reading a reply body held whole (its content codings undone) as text in the
// encoding `content_type` and its byte order mark give it, would find one of the tokens.
bool body_echoes_token(std::string_view body, std::string_view content_type,
                       const std::vector<std::string>& tokens);

// The same check on a body that streams: its pieces as the service sends them, content codings
// and all, are read as they pass; nothing of them is held here.
class StreamedEchoCheck {
  public:
    StreamedEchoCheck(const std::vector<std::string>& tokens, const http::Headers& headers);
    ~StreamedEchoCheck();
    // False once a token has been read, or once the body cannot be decoded (and so checked).
    bool feed(std::string_view piece);
    // The body is complete: false as feed, or when its coding did not end.
    bool finish();

  private:
    struct Readers;
    std::unique_ptr<Readers> readers_;
};

}  // namespace harbex_desktop::proxy
