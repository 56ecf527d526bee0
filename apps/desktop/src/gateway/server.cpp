#include "gateway/server.hpp"

#include <fcntl.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstdio>
#include <exception>

#include "core/files.hpp"
#include "core/text.hpp"
#include "core/upstream.hpp"
#include "gateway/context.hpp"
#include "gateway/launch_secret.hpp"
#include "gateway/session.hpp"
#include "gateway/upstream_lane.hpp"

namespace harbex_desktop::proxy {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One thread of the gateway: its own io_context and upstream lane. A connection lives on one
// shard from accept to close, and so do the transfers that answer it.
struct Shard {
    // Declared first, destroyed last: the connections' coroutines, destroyed with the
    // io_context, still let go of their transfers on the lane.
    std::unique_ptr<UpstreamLane> lane;
    asio::io_context io{1};
    // A shard waits for connections even before its first one.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
};

struct Gateway::Runtime {
    std::vector<std::unique_ptr<Shard>> shards;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<tcp::acceptor> documents;  // the document origin's, when there is one

    void stop() {
        for (auto& shard : shards)
            shard->io.stop();
        for (auto& shard : shards)
            if (shard->thread.joinable())
                shard->thread.join();
    }

    // The lanes' sockets and timers go while their io_contexts still exist.
    ~Runtime() {
        stop();
        acceptor.reset();
        documents.reset();
        for (auto& shard : shards)
            if (shard->lane)
                shard->lane->shutdown();
    }
};

namespace {

// Connections are spread over the shards in turn; each is served where it was accepted to.
asio::awaitable<void> accept_loop(tcp::acceptor& acceptor,
                                  std::vector<std::unique_ptr<Shard>>& shards,
                                  std::shared_ptr<Context> ctx, Side side) {
    auto ex = co_await asio::this_coro::executor;
    std::size_t turn = 0;
    for (;;) {
        Shard& shard = *shards[turn++ % shards.size()];
        auto [ec, socket] =
            co_await acceptor.async_accept(shard.io, asio::as_tuple(asio::use_awaitable));
        if (ec == asio::error::operation_aborted || !acceptor.is_open())
            co_return;
        if (ec) {
            // One failed accept does not end serving; out of descriptors, wait a moment so
            // the loop does not spin while connections close.
            asio::steady_timer pause(ex, std::chrono::milliseconds(20));
            co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        // One thread runs the shard: the connection's handlers, the WebSocket bridge's loops
        // among them, never run at the same time, so no strand is needed.
        asio::co_spawn(shard.io, serve_connection(std::move(socket), ctx, *shard.lane, side),
                       asio::detached);
    }
}

}  // namespace

Result<std::unique_ptr<Gateway>> Gateway::start(platform::Listener listener,
                                                std::shared_ptr<state::ShellState> state,
                                                Options options) {
    for (int fd : {listener.fd(), options.documents ? options.documents->fd() : -1}) {
        if (fd < 0)
            continue;
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
            return fail(text::format("本地端口无法监听: {}", files::errno_text(errno)));
    }

    auto ctx = std::make_shared<Context>();
    ctx->state = state;
    ctx->port = options.port;
    ctx->document_address = options.document_address;
    ctx->document_port = options.documents ? options.document_port : 0;
    ctx->secret = options.secret.empty() ? launch_secret() : options.secret;
    ctx->web = std::move(options.web_files);
    if (!ctx->web && state->web_root)
        ctx->web = std::make_unique<FolderWebFiles>(*state->web_root);
    ctx->refresh = options.refresh ? std::move(options.refresh) : [](state::ShellState& s) {
        return upstream::refresh_holding_lock(s);
    };
    ctx->workers =
        std::make_unique<asio::thread_pool>(std::max<std::size_t>(1, options.transfer_workers));
    ctx->trim = std::make_unique<QuietTrim>();

    std::size_t threads =
        options.io_threads ? options.io_threads : std::max(1u, std::thread::hardware_concurrency());
    std::unique_ptr<Gateway> gateway(new Gateway);
    gateway->ctx_ = ctx;
    auto runtime = std::make_unique<Runtime>();
    try {
        for (std::size_t i = 0; i < threads; ++i) {
            auto shard = std::make_unique<Shard>();
            shard->lane = std::make_unique<UpstreamLane>(shard->io, state->http->settings());
            runtime->shards.push_back(std::move(shard));
        }
        runtime->acceptor = std::make_unique<tcp::acceptor>(runtime->shards.front()->io);
        if (options.documents)
            runtime->documents = std::make_unique<tcp::acceptor>(runtime->shards.front()->io);
    } catch (const std::exception& e) {
        // Out of resources: the shell runs on without a gateway, as when serving fails.
        std::fprintf(stderr, "proxy runtime: %s\n", e.what());
        return gateway;
    }
    boost::system::error_code ec;
    runtime->acceptor->assign(tcp::v4(), listener.fd(), ec);
    if (ec) {
        std::fprintf(stderr, "listener: %s\n", ec.message().c_str());
        return gateway;
    }
    (void)listener.release();  // the acceptor owns the descriptor now
    if (runtime->documents) {
        runtime->documents->assign(tcp::v4(), options.documents->fd(), ec);
        if (ec) {
            std::fprintf(stderr, "document listener: %s\n", ec.message().c_str());
            runtime->documents.reset();
            ctx->document_port = 0;
        } else {
            (void)options.documents->release();
        }
    }
    Runtime* rt = runtime.get();
    asio::co_spawn(rt->shards.front()->io, accept_loop(*rt->acceptor, rt->shards, ctx, Side::app),
                   asio::detached);
    if (rt->documents)
        asio::co_spawn(rt->shards.front()->io,
                       accept_loop(*rt->documents, rt->shards, ctx, Side::documents),
                       asio::detached);
    for (auto& shard : rt->shards) {
        shard->thread = std::thread([io = &shard->io] {
            try {
                io->run();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "本地代理退出: %s\n", e.what());
            }
        });
    }
    gateway->runtime_ = std::move(runtime);
    return gateway;
}

Gateway::~Gateway() {
    if (runtime_)
        runtime_->stop();
    // Producers blocked on a page that will never read again are let go, then the transfers
    // still running are waited for, and only then do the connections' coroutines go.
    ctx_->pipes.close_all();
    ctx_->workers->join();
    runtime_.reset();
    ctx_.reset();
}

}  // namespace harbex_desktop::proxy
