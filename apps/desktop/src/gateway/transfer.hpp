#pragma once
// The hand-over between a blocking transfer on a worker thread and the coroutine that writes
// the reply to the page. The pipe holds at most a few chunks: a worker whose page reads slowly
// blocks in `push`, which blocks the libcurl write callback, which slows the read from the
// service. So a multi-gigabyte download passes through in constant memory.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "gateway/reply.hpp"

namespace harbex_desktop::proxy {

// One step of a reply on its way to the page.
struct Event {
    enum class Kind {
        whole,  // the complete reply in `reply`
        head,   // status and headers of a streamed reply in `reply`, body to follow
        chunk,  // the next piece of the streamed body: `bytes()`
        end,    // the streamed body is complete
        cut,    // the streamed body failed midway: the page's reply must end early
    };
    Event() = default;
    Event(Kind k, Reply r) : kind(k), reply(std::move(r)) {}
    // A chunk whose bytes stay with the transfer that read them, valid until the reader asks
    // for the next event.
    static Event borrowing(std::string_view bytes) {
        Event e(Kind::chunk, {});
        e.borrowed = bytes;
        return e;
    }

    Kind kind = Kind::whole;
    Reply reply;
    std::string_view borrowed;

    std::string_view bytes() const { return borrowed.empty() ? reply.body : borrowed; }
};

class PipeRegistry;

class ReplyPipe : public std::enable_shared_from_this<ReplyPipe> {
  public:
    // `executor` is the strand of the coroutine that reads the pipe.
    ReplyPipe(boost::asio::any_io_executor executor, std::size_t capacity, PipeRegistry& registry);
    ~ReplyPipe();
    ReplyPipe(const ReplyPipe&) = delete;
    ReplyPipe& operator=(const ReplyPipe&) = delete;

    // Producer side, on a worker thread: blocks while the pipe is full. False once the reader
    // has gone (the page disconnected, or the gateway stops): the transfer should stop.
    bool push(Event event);

    // Reader side, on the coroutine's strand: the next event, or nothing once closed.
    boost::asio::awaitable<std::optional<Event>> next();

    // The reader is gone; wakes and refuses the producer.
    void close();

  private:
    std::mutex mutex_;
    std::condition_variable space_;
    std::deque<Event> queue_;
    std::size_t capacity_;
    bool closed_ = false;
    bool reader_waiting_ = false;
    boost::asio::any_io_executor executor_;
    boost::asio::steady_timer signal_;
    PipeRegistry& registry_;
};

// The open pipes, so that stopping the gateway can release every blocked producer.
class PipeRegistry {
  public:
    void add(ReplyPipe* pipe);
    void remove(ReplyPipe* pipe);
    void close_all();

  private:
    std::mutex mutex_;
    std::set<ReplyPipe*> pipes_;
};

// Closes the pipe when the reading coroutine leaves, however it leaves.
class PipeReader {
  public:
    explicit PipeReader(ReplyPipe& pipe) : pipe_(pipe) {}
    ~PipeReader() { pipe_.close(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

  private:
    ReplyPipe& pipe_;
};

// Runs a blocking function on the worker pool and resumes the caller, on its own executor,
// with the result (or the exception it threw). The result type must be default-constructible.
template <class Fn>
boost::asio::awaitable<std::invoke_result_t<Fn>> run_blocking(boost::asio::thread_pool& pool,
                                                              Fn fn) {
    using T = std::invoke_result_t<Fn>;
    auto initiate = [&pool](auto handler, Fn work) {
        auto home = boost::asio::get_associated_executor(handler);
        boost::asio::post(pool,
                          [handler = std::move(handler), work = std::move(work), home]() mutable {
                              std::exception_ptr error;
                              T result{};
                              try {
                                  result = work();
                              } catch (...) {
                                  error = std::current_exception();
                              }
                              boost::asio::post(home, [handler = std::move(handler), error,
                                                       result = std::move(result)]() mutable {
                                  std::move(handler)(error, std::move(result));
                              });
                          });
    };
    co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                   void(std::exception_ptr, T)>(
        initiate, boost::asio::use_awaitable, std::move(fn));
}

}  // namespace harbex_desktop::proxy
