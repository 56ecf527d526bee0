/*
 * Hands out a byte range of an open file as events, one buffer's worth at a time, reading on the
 * worker pool while the coroutine waits. prime may load the first piece early, so that a failed
 * read shows before any event.
 */
#include "gateway/file_pieces.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace harbex_desktop::proxy {

FilePieces::FilePieces(boost::asio::thread_pool& workers, local_files::OpenRead body,
                       std::span<char> buffer)
    : workers_(workers), body_(std::move(body)), buffer_(buffer), at_(body_.start) {}

boost::asio::awaitable<bool> FilePieces::read_piece() {
    // The end is exclusive: with a 100-byte buffer, a range from 0 to 250 is read as 100, 100 and
    // 50 bytes.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), body_.end - at_));
    const local_files::OpenFile& file = body_.file;
    auto piece = buffer_.first(n);
    const std::uint64_t offset = at_;
    // Named, not a temporary: g++ 12 mishandles lambda temporaries in co_await.
    auto read = [&file, piece, offset] { return local_files::read_exact(file, offset, piece); };
    if (!co_await run_blocking(workers_, std::move(read)))
        co_return false;
    at_ += n;
    primed_ = n;
    co_return true;
}

boost::asio::awaitable<bool> FilePieces::prime() {
    if (at_ >= body_.end)
        co_return true;
    co_return co_await read_piece();
}

boost::asio::awaitable<std::optional<Event>> FilePieces::next() {
    if (primed_ == 0) {
        if (at_ >= body_.end)
            co_return Event{Event::Kind::end, {}};
        if (!co_await read_piece())
            co_return Event{Event::Kind::cut, {}};
    }
    // Clearing primed_ makes the next call read over this same buffer, so the piece must be used
    // before then.
    auto piece = std::string_view(buffer_.data(), std::exchange(primed_, 0));
    co_return Event::borrowing(piece);
}

}  // namespace harbex_desktop::proxy
