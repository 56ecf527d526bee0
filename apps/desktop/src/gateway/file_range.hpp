#pragma once
// GET /harbex/shell/file?token=…: bytes of a picked file, whole or one range, as HTTP.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/state.hpp"
#include "gateway/reply.hpp"
#include "gateway/transfer.hpp"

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

// The body of a picked file's answer as a source of streamed-reply events: each piece is read
// on the worker pool into `buffer`, which the caller keeps for its next requests, so that a
// large range is neither held whole nor read into memory fresh from the system.
class FilePieces {
  public:
    FilePieces(boost::asio::thread_pool& workers, local_files::OpenRead body,
               std::span<char> buffer);

    // Reads the first piece. False when the file cannot be read: the head has not gone out
    // yet, so the answer can still be 404.
    boost::asio::awaitable<bool> prime();
    // The next piece (valid until the next call), the end, or a cut when the file stopped
    // reading midway (it shrank).
    boost::asio::awaitable<std::optional<Event>> next();

  private:
    boost::asio::awaitable<bool> read_piece();

    boost::asio::thread_pool& workers_;
    local_files::OpenRead body_;
    std::span<char> buffer_;
    std::uint64_t at_;        // the first byte not yet read
    std::size_t primed_ = 0;  // bytes in the buffer not yet handed on
};

}  // namespace harbex_desktop::proxy
