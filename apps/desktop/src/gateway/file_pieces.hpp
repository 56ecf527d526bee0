#pragma once
// The body of a picked file's answer, read piece by piece while it is sent.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdint>
#include <optional>
#include <span>

#include "core/local_files.hpp"
#include "gateway/transfer.hpp"

namespace harbex_desktop::proxy {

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
