#pragma once
// Keeping the session's token values out of what the page gets. The gateway knows the tokens it
// adds; a service that echoes the request back (its Authorization in a JSON field of any name, a
// WWW-Authenticate header, an error text, a redirect that fetch follows) would hand them to the
// page. Such a reply is refused whole instead, whatever key or header carries the value.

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

// Whether `text` holds one of `tokens` as written, percent-encoded (also more than once), behind
// JSON escapes, or in a mix of those spellings.
bool echoes_token(std::string_view text, const std::vector<std::string>& tokens);

// Whether any header value does.
bool echoes_token(const http::Headers& headers, const std::vector<std::string>& tokens);

}  // namespace harbex_desktop::proxy
