#pragma once
// GET /harbex/shell/file?token=…: bytes of a picked file, whole or one range, as HTTP.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/state.hpp"
#include "gateway/reply.hpp"

namespace harbex_desktop::proxy {

struct TokenQuery {
    std::string token;
};

// Form-encoded pairs ("+" is a space, percent escapes decoded); `token` exactly once, other
// keys ignored. The error is the reason after "Failed to deserialize query string: ".
Result<TokenQuery> parse_token_query(std::optional<std::string_view> query);

// The answer to a request for a picked file. While `body.file` is open, `reply` holds only the
// status and headers, and the body is the bytes [start, end) of that file; otherwise `reply`
// is the whole answer.
struct ShellFileAnswer {
    Reply reply;
    local_files::OpenRead body;
};

// The answer for the query and the raw `range` header (when there is one). Opens the file:
// call it on a worker.
ShellFileAnswer shell_file(state::ShellState& state, std::optional<std::string_view> query,
                           std::optional<std::string_view> range_header);

}  // namespace harbex_desktop::proxy
