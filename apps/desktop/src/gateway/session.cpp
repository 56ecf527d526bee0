#include "gateway/session.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

#include "gateway/file_pieces.hpp"
#include "gateway/file_range.hpp"
#include "gateway/forward.hpp"
#include "gateway/header_rules.hpp"
#include "gateway/idle_watch.hpp"
#include "gateway/lane_forward.hpp"
#include "gateway/office_host.hpp"
#include "gateway/reply_head.hpp"
#include "gateway/request_reader.hpp"
#include "gateway/routing.hpp"
#include "gateway/socket_io.hpp"
#include "gateway/ws_bridge.hpp"
#include "sync/sync_gate.hpp"

namespace harbex_desktop::proxy {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using asio::use_awaitable;

constexpr auto kTuple = asio::as_tuple(use_awaitable);
constexpr std::chrono::minutes kIdle{5};  // a keep-alive connection waiting for its next request
// What a request's head may hold once the cookies of other pages are gone from it; the raw head
// may be larger, up to what a browser sends for a host whose cookie jar is full.
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::uint32_t kRawHeaderLimit = 1024 * 1024;
constexpr std::size_t kPipeDepth = 8;
constexpr std::size_t kBodyReadBytes = 256 * 1024;
// A picked file is sent in pieces of this size; the connection keeps the buffer for its next
// requests, because fresh memory costs a page fault per page on first touch.
constexpr std::size_t kFilePieceBytes = 1024 * 1024;

using HeadParser = RequestReader;
using FullRequest = bhttp::request<bhttp::string_body>;

// The streamed reply's pieces go into the pipe toward the page's coroutine.
class PipeSink : public ReplySink {
  public:
    explicit PipeSink(ReplyPipe& pipe) : pipe_(pipe) {}
    bool head(Reply head) override { return pipe_.push(Event{Event::Kind::head, std::move(head)}); }
    bool chunk(std::string_view bytes) override {
        return pipe_.push(Event{Event::Kind::chunk, Reply{0, {}, std::string(bytes)}});
    }

  private:
    ReplyPipe& pipe_;
};

Outgoing read_outgoing(FullRequest& request) {
    Outgoing out;
    out.method = std::string(request.method_string());
    for (const auto& field : request)
        out.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    out.body = std::move(request.body());
    return out;
}

bool bodiless_status(unsigned status) {
    return status / 100 == 1 || status == 204 || status == 304;
}

// Built outside the coroutines: g++ 12 cannot keep an initializer list in a coroutine frame.
Reply method_not_allowed() {
    return Reply{405, {{"allow", "GET,HEAD"}}, {}};
}

class Connection {
  public:
    Connection(asio::ip::tcp::socket socket, std::shared_ptr<Context> ctx, UpstreamLane& lane,
               Side side)
        : stream_(std::move(socket)),
          idle_(std::make_shared<IdleWatch>(stream_.socket(), kIdle)),
          ctx_(std::move(ctx)),
          lane_(lane),
          side_(side),
          host_(side == Side::app ? ctx_->host() : ctx_->document_host()) {
        // Replies are written directly where the socket takes them (send_all); every wait
        // goes through the loop.
        boost::system::error_code ignored;
        stream_.socket().non_blocking(true, ignored);
    }
    ~Connection() { idle_->stop(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    asio::awaitable<void> run() {
        for (;;) {
            HeadParser parser(kHeaderLimit);
            parser.header_limit(kRawHeaderLimit);
            parser.body_limit(boost::none);  // the route decides how much body it reads
            idle_->waiting();
            auto [ec, n] = co_await bhttp::async_read_header(stream_, buffer_, parser, kTuple);
            idle_->busy();
            if (ec) {
                // A request the parser refused gets an answer; a closed or idle one does not.
                static const auto& kHttpErrors =
                    bhttp::make_error_code(bhttp::error::end_of_stream).category();
                if (ec.category() == kHttpErrors && ec != bhttp::error::end_of_stream &&
                    ec != bhttp::error::partial_message) {
                    version_ = 11;
                    head_only_ = false;
                    guarded_ = true;
                    co_await write_whole(text_reply(400, "请求无效"), false);
                }
                break;
            }
            if (!co_await handle(parser))
                break;
        }
        if (stream_.socket().is_open()) {
            boost::system::error_code ignored;
            stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        }
    }

  private:
    // Answers one request; false when the connection must end (or was taken over).
    asio::awaitable<bool> handle(HeadParser& parser) {
        const auto& head = parser.get();
        version_ = head.version();
        head_only_ = head.method() == bhttp::verb::head;
        host_policy_.clear();
        const bool has_body = parser.chunked() || parser.content_length().value_or(0) > 0;
        // A request whose body is left unread cannot be followed on the same connection.
        const bool keep_alive = head.keep_alive();
        const bool keep_unread = keep_alive && !has_body;

        auto target = split_target(head.target());
        guarded_ = !target || side_ == Side::documents || !is_page_path(target->path);
        if (!target)
            co_return co_await write_whole(text_reply(400, "请求无效"), false);
        if (!admitted(head, *target, side_, host_, ctx_->secret))
            co_return co_await write_whole(text_reply(403, "禁止访问"), keep_unread);

        // The editor page: the web files' own, else the development server's, forwarded.
        const bool office_host = side_ == Side::documents && is_office_host_path(target->path);
        if (office_host)
            host_policy_ = office_host_policy(ctx_->origin());
        if (office_host && head.method() != bhttp::verb::get && head.method() != bhttp::verb::head)
            co_return co_await write_whole(method_not_allowed(), keep_unread);
        if (office_host && ctx_->web)
            co_return co_await serve_office_host(target->path, keep_unread);
        const Route route =
            office_host ? Route::fallback : route_of(head.method(), target->path, side_);
        switch (route) {
            case Route::refused:
                co_return co_await write_whole(text_reply(403, "禁止访问"), keep_unread);
            case Route::method_not_allowed:
                co_return co_await write_whole(method_not_allowed(), keep_unread);
            case Route::websocket: {
                auto refused = co_await api_ws(stream_, head, *ctx_);
                if (!refused)
                    co_return false;
                co_return co_await write_whole(std::move(*refused), keep_unread);
            }
            case Route::shell_file: {
                std::optional<std::string> range;
                if (auto it = head.find(bhttp::field::range); it != head.end())
                    range = std::string(it->value());
                auto state = ctx_->state;
                auto query = target->query;
                // Named, not a temporary: g++ 12 mishandles lambda temporaries in co_await.
                auto open = [state, query, range] { return shell_file(*state, query, range); };
                ShellFileAnswer answer = co_await run_blocking(*ctx_->workers, std::move(open));
                if (!answer.body.file)
                    co_return co_await write_whole(std::move(answer.reply), keep_unread);
                if (head_only_)
                    answer.body.end = answer.body.start;  // the head says how much; none is read
                if (!file_buffer_)
                    file_buffer_.reset(new char[kFilePieceBytes]);
                FilePieces pieces(*ctx_->workers, std::move(answer.body),
                                  {file_buffer_.get(), kFilePieceBytes});
                if (!co_await pieces.prime())
                    co_return co_await write_whole(bare_reply(404, "文件不存在"), keep_unread);
                co_return co_await write_streamed(answer.reply, pieces, keep_unread);
            }
            case Route::fallback:
                break;
        }

        if (!is_api_path(target->path) && ctx_->web) {
            const WebFiles& files = *ctx_->web;
            if (files.in_memory()) {
                WebFileReply reply = serve_web_file(files, target->path);
                co_return co_await write_web_file(reply, keep_unread);
            }
            std::string path = target->path;
            auto serve = [&files, path] { return serve_web_file(files, path); };
            WebFileReply reply = co_await run_blocking(*ctx_->workers, std::move(serve));
            co_return co_await write_web_file(reply, keep_unread);
        }

        const bool api = is_api_path(target->path);
        // The development server would resolve dot segments the web files refuse.
        if (!api && has_dot_segment(target->path))
            co_return co_await write_whole(text_reply(404, "页面不存在"), keep_unread);
        auto request = co_await read_body(parser);
        const bool request_keep_alive = request && request->keep_alive();
        if (!request) {
            // Nothing was sent on; the rest of the body is not read, so the connection ends.
            co_return co_await write_whole(text_reply(api ? 413 : 502, "请求体过大"), false);
        }
        Outgoing out = read_outgoing(*request);
        if (api && paced_upload(out.method, target->path, out.body.size())) {
            std::uint64_t bytes = out.body.size();
            auto reserve = [bytes] { return sync_gate::reserve_upload(bytes); };
            auto wait = co_await run_blocking(*ctx_->workers, std::move(reserve));
            if (wait.count() > 0) {
                asio::steady_timer timer(co_await asio::this_coro::executor, wait);
                co_await timer.async_wait(kTuple);
            }
        }
        co_return co_await forward(std::move(out), *target, api, request_keep_alive);
    }

    // The editor page and its script from the web files, with the page's policy.
    asio::awaitable<bool> serve_office_host(std::string path, bool keep_alive) {
        const WebFiles& files = *ctx_->web;
        auto serve = [&files, path] { return serve_web_file(files, path); };
        WebFileReply reply = files.in_memory() ? serve() : WebFileReply{};
        if (!files.in_memory())
            reply = co_await run_blocking(*ctx_->workers, std::move(serve));
        if (reply.status == 200)
            reply.policy = host_policy_;
        co_return co_await write_web_file(reply, keep_alive);
    }

    // The whole body, at most kBodyLimit bytes; nothing when it is longer or breaks off.
    asio::awaitable<std::optional<FullRequest>> read_body(HeadParser& head) {
        if (head.content_length().value_or(0) > kBodyLimit)
            co_return std::nullopt;
        if (head.is_done())
            co_return head.release();  // no body: nothing to wait for
        head.body_limit(kBodyLimit);
        head.keep_body();
        // The buffer reads at most its capacity at a time: a large body comes in large reads.
        buffer_.reserve(kBodyReadBytes);
        if (beast::iequals(head.get()[bhttp::field::expect], "100-continue")) {
            bhttp::response<bhttp::empty_body> proceed{bhttp::status::continue_, version_};
            auto [ec, n] = co_await bhttp::async_write(stream_, proceed, kTuple);
            if (ec)
                co_return std::nullopt;
        }
        auto [ec, n] = co_await bhttp::async_read(stream_, buffer_, head, kTuple);
        if (ec)
            co_return std::nullopt;
        co_return head.release();
    }

    // Sends the request on the connection's lane and writes the reply, whole or as it
    // streams. A held 401 of the API goes to the transfer workers for the refresh and retry.
    asio::awaitable<bool> forward(Outgoing out, const Target& target, bool api, bool keep_alive) {
        LaneForward sent = start_forward(lane_, *ctx_, out, target, api);
        if (!sent.call)
            co_return co_await write_whole(std::move(sent.refused), keep_alive);
        CallReader reader(*sent.call);
        auto first = co_await sent.call->next();
        if (!first)
            co_return false;
        if (first->kind != Event::Kind::whole)
            co_return co_await write_streamed(first->reply, *sent.call, keep_alive);
        if (sent.may_refresh && first->reply.status == 401) {
            if (sent.body)
                out.body = *sent.body;
            const std::uint64_t failures_seen = ctx_->state->vault.failed_refreshes();
            co_return co_await retry_on_workers(std::move(out), std::move(sent.url),
                                                std::move(sent.token), failures_seen,
                                                std::move(first->reply), keep_alive);
        }
        co_return co_await write_whole(std::move(first->reply), keep_alive);
    }

    // The refresh lock and the refresh are blocking: the retry runs on a worker, and its
    // reply comes back through a bounded pipe.
    asio::awaitable<bool> retry_on_workers(Outgoing out, std::string url,
                                           std::optional<std::string> token,
                                           std::uint64_t failures_seen, Reply first,
                                           bool keep_alive) {
        auto pipe = std::make_shared<ReplyPipe>(co_await asio::this_coro::executor, kPipeDepth,
                                                ctx_->pipes);
        PipeReader reader(*pipe);
        asio::post(*ctx_->workers, [ctx = ctx_, pipe, out = std::move(out), url = std::move(url),
                                    token = std::move(token), failures_seen,
                                    first = std::move(first)]() mutable {
            PipeSink sink(*pipe);
            Dispatched done = retry_after_401(*ctx, out, url, token, failures_seen,
                                              Dispatched{false, true, std::move(first)}, sink);
            if (done.streamed) {
                pipe->push(Event{done.complete ? Event::Kind::end : Event::Kind::cut, {}});
            } else {
                pipe->push(Event{Event::Kind::whole, std::move(done.whole)});
            }
        });
        auto reply = co_await pipe->next();
        if (!reply)
            co_return false;
        if (reply->kind == Event::Kind::whole)
            co_return co_await write_whole(std::move(reply->reply), keep_alive);
        co_return co_await write_streamed(reply->reply, *pipe, keep_alive);
    }

    asio::awaitable<bool> write_whole(Reply reply, bool keep_alive) {
        if (guarded_)
            guard_reply(reply.headers, side_);
        else
            own_frames_only(reply.headers);
        if (!host_policy_.empty())
            set_office_host_policy(reply.headers, host_policy_);
        if (bodiless_status(reply.status))
            reply.body.clear();
        // The head and the body go out in one gathered write, straight to the socket.
        head_.clear();
        if (whole_reply_head(head_, version_, reply, keep_alive)) {
            const std::array<asio::const_buffer, 2> message{
                asio::buffer(head_), head_only_ ? asio::const_buffer() : asio::buffer(reply.body)};
            const auto ec = co_await send_all(stream_.socket(), message);
            co_return !ec && keep_alive;
        }
        bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(reply.status), version_};
        for (const auto& h : reply.headers)
            res.insert(h.name, h.value);
        res.body() = std::move(reply.body);
        res.keep_alive(keep_alive);
        res.prepare_payload();
        boost::system::error_code ec;
        if (head_only_) {
            bhttp::response_serializer<bhttp::string_body> sr{res};
            std::tie(ec, std::ignore) = co_await bhttp::async_write_header(stream_, sr, kTuple);
        } else {
            std::tie(ec, std::ignore) = co_await bhttp::async_write(stream_, res, kTuple);
        }
        co_return !ec && keep_alive;
    }

    // The head is written by hand and goes out with the shared bytes themselves in one gathered
    // write: beast's serializer cost more than everything else in such a reply. The bytes
    // outlive the write, since the connection holds the context that holds the files.
    asio::awaitable<bool> write_web_file(const WebFileReply& reply, bool keep_alive) {
        const std::string head = web_file_head(version_, reply, keep_alive);
        const std::array<asio::const_buffer, 2> message{
            asio::buffer(head), head_only_ ? asio::const_buffer() : asio::buffer(*reply.body)};
        const auto ec = co_await send_all(stream_.socket(), message);
        co_return !ec && keep_alive;
    }

    // Status and headers first, then each piece as the service sends it. A body that broke
    // off ends the connection without the closing chunk, so the page sees it cut short.
    template <class Source>
    asio::awaitable<bool> write_streamed(const Reply& head, Source& source, bool keep_alive) {
        bhttp::response<bhttp::buffer_body> res{static_cast<bhttp::status>(head.status), version_};
        http::Headers headers = head.headers;
        if (guarded_)
            guard_reply(headers, side_);
        else
            own_frames_only(headers);
        if (!host_policy_.empty())
            set_office_host_policy(headers, host_policy_);
        for (const auto& h : headers)
            res.insert(h.name, h.value);
        const bool bodiless = head_only_ || bodiless_status(head.status);
        if (!bodiless && !declared_length(head.headers)) {
            if (version_ >= 11) {
                res.chunked(true);
            } else {
                keep_alive = false;  // the end of the connection ends the body
            }
        }
        res.keep_alive(keep_alive);
        res.body().data = nullptr;
        res.body().more = true;
        bhttp::response_serializer<bhttp::buffer_body> sr{res};
        auto [ec, n] = co_await bhttp::async_write_header(stream_, sr, kTuple);
        if (ec)
            co_return false;
        for (;;) {
            auto event = co_await source.next();
            if (!event || event->kind == Event::Kind::cut)
                co_return false;
            if (event->kind == Event::Kind::end)
                break;
            const std::string_view bytes = event->bytes();
            if (bodiless || bytes.empty())
                continue;
            res.body().data = const_cast<char*>(bytes.data());
            res.body().size = bytes.size();
            res.body().more = true;
            auto [wec, wn] = co_await bhttp::async_write(stream_, sr, kTuple);
            if (wec && wec != bhttp::error::need_buffer)
                co_return false;
        }
        if (!bodiless) {
            res.body().data = nullptr;
            res.body().size = 0;
            res.body().more = false;
            auto [wec, wn] = co_await bhttp::async_write(stream_, sr, kTuple);
            if (wec)
                co_return false;
        }
        co_return keep_alive;
    }

    beast::tcp_stream stream_;  // its own timeouts unused: each read would arm a timer
    std::shared_ptr<IdleWatch> idle_;
    beast::flat_buffer buffer_;
    std::string head_;  // the head of the reply being written, its memory kept for the next
    std::unique_ptr<char[]> file_buffer_;  // for picked files, made on first use
    std::shared_ptr<Context> ctx_;
    UpstreamLane& lane_;
    const Side side_;
    const std::string host_;  // the side's own Host, "127.0.0.1:17321"
    // The editor page's policy while it is the request answered; empty for any other.
    std::string host_policy_;
    unsigned version_ = 11;
    bool head_only_ = false;
    bool guarded_ = true;  // the reply gets guard_reply's headers
};

}  // namespace

asio::awaitable<void> serve_connection(asio::ip::tcp::socket socket, std::shared_ptr<Context> ctx,
                                       UpstreamLane& lane, Side side) {
    Connection connection(std::move(socket), std::move(ctx), lane, side);
    co_await connection.run();
}

}  // namespace harbex_desktop::proxy
