#include "gateway/transfer.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>

namespace harbex_desktop::proxy {

namespace asio = boost::asio;

namespace {
constexpr std::size_t kCoalesceBytes = 256 * 1024;
}

ReplyPipe::ReplyPipe(asio::any_io_executor executor, std::size_t capacity, PipeRegistry& registry)
    : capacity_(capacity), executor_(executor), signal_(executor), registry_(registry) {
    registry_.add(this);
}

ReplyPipe::~ReplyPipe() {
    registry_.remove(this);
}

bool ReplyPipe::push(Event event) {
    std::unique_lock lock(mutex_);
    // A piece the reader has not taken yet grows instead of the queue: the reader then gets
    // fewer, larger writes, and the producer does not block on a queue full of small pieces.
    // Each queued piece stays below a fixed size, so the pipe's memory stays bounded.
    if (event.kind == Event::Kind::chunk && !closed_ && !queue_.empty() &&
        queue_.back().kind == Event::Kind::chunk &&
        queue_.back().reply.body.size() + event.reply.body.size() <= kCoalesceBytes) {
        queue_.back().reply.body += event.reply.body;
        return true;
    }
    space_.wait(lock, [&] { return closed_ || queue_.size() < capacity_; });
    if (closed_)
        return false;
    queue_.push_back(std::move(event));
    if (reader_waiting_) {
        reader_waiting_ = false;
        // Posted under the lock: once `close` has returned, nothing is posted any more. The
        // reader checks the queue and starts its wait in one step on its strand, so this
        // cancel cannot arrive before the wait it is meant to end.
        asio::post(executor_, [self = shared_from_this()] { self->signal_.cancel(); });
    }
    return true;
}

asio::awaitable<std::optional<Event>> ReplyPipe::next() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                Event event = std::move(queue_.front());
                queue_.pop_front();
                // Chunks already waiting go out in one write: fewer, larger writes to the page.
                while (event.kind == Event::Kind::chunk && !queue_.empty() &&
                       queue_.front().kind == Event::Kind::chunk &&
                       event.reply.body.size() < kCoalesceBytes) {
                    event.reply.body += queue_.front().reply.body;
                    queue_.pop_front();
                }
                space_.notify_all();
                co_return event;
            }
            if (closed_)
                co_return std::nullopt;
            reader_waiting_ = true;
        }
        signal_.expires_at(asio::steady_timer::time_point::max());
        co_await signal_.async_wait(asio::as_tuple(asio::use_awaitable));
    }
}

void ReplyPipe::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    reader_waiting_ = false;
    queue_.clear();
    space_.notify_all();
}

void PipeRegistry::add(ReplyPipe* pipe) {
    std::lock_guard lock(mutex_);
    pipes_.insert(pipe);
}

void PipeRegistry::remove(ReplyPipe* pipe) {
    std::lock_guard lock(mutex_);
    pipes_.erase(pipe);
}

void PipeRegistry::close_all() {
    std::lock_guard lock(mutex_);
    for (ReplyPipe* pipe : pipes_)
        pipe->close();
}

}  // namespace harbex_desktop::proxy
