#include "gateway/server.hpp"

#include <fcntl.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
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

namespace harbex_desktop::proxy {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct Gateway::Runtime {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    int fd = -1;
    explicit Runtime(int threads) : io(threads) {}
};

namespace {

asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, std::shared_ptr<Context> ctx) {
    auto ex = co_await asio::this_coro::executor;
    for (;;) {
        auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(ex),
                                                           asio::as_tuple(asio::use_awaitable));
        if (ec == asio::error::operation_aborted || !acceptor.is_open())
            co_return;
        if (ec) {
            // One failed accept does not end serving; out of descriptors, wait a moment so
            // the loop does not spin while connections close.
            asio::steady_timer pause(ex, std::chrono::milliseconds(20));
            co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        auto strand = socket.get_executor();
        asio::co_spawn(strand, serve_connection(std::move(socket), ctx), asio::detached);
    }
}

}  // namespace

Result<std::unique_ptr<Gateway>> Gateway::start(platform::Listener listener,
                                                std::shared_ptr<state::ShellState> state,
                                                Options options) {
    int fd = listener.fd();
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return fail(text::format("本地端口无法监听: {}", files::errno_text(errno)));

    auto ctx = std::make_shared<Context>();
    ctx->state = state;
    ctx->port = options.port;
    ctx->secret = options.secret.empty() ? launch_secret() : options.secret;
    ctx->web = std::move(options.web_files);
    if (!ctx->web && state->web_root)
        ctx->web = std::make_unique<FolderWebFiles>(*state->web_root);
    ctx->refresh = options.refresh ? std::move(options.refresh) : [](state::ShellState& s) {
        return upstream::refresh_holding_lock(s);
    };
    ctx->workers =
        std::make_unique<asio::thread_pool>(std::max<std::size_t>(1, options.transfer_workers));

    int threads =
        static_cast<int>(options.io_threads ? options.io_threads
                                            : std::max(1u, std::thread::hardware_concurrency()));
    std::unique_ptr<Gateway> gateway(new Gateway);
    gateway->ctx_ = ctx;
    try {
        gateway->runtime_ = std::make_unique<Runtime>(threads);
    } catch (const std::exception& e) {
        // Out of resources: the shell runs on without a gateway, as when serving fails.
        std::fprintf(stderr, "proxy runtime: %s\n", e.what());
        return gateway;
    }
    gateway->runtime_->fd = listener.release();
    Runtime* rt = gateway->runtime_.get();
    gateway->threads_.emplace_back([rt, ctx, threads] {
        boost::system::error_code ec;
        rt->acceptor.assign(tcp::v4(), rt->fd, ec);
        if (ec) {
            std::fprintf(stderr, "listener: %s\n", ec.message().c_str());
            return;
        }
        asio::co_spawn(rt->io, accept_loop(rt->acceptor, ctx), asio::detached);
        std::vector<std::thread> helpers;
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back([rt] { rt->io.run(); });
        try {
            rt->io.run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "本地代理退出: %s\n", e.what());
        }
        for (auto& t : helpers)
            t.join();
    });
    return gateway;
}

Gateway::~Gateway() {
    if (runtime_)
        runtime_->io.stop();
    for (auto& t : threads_)
        t.join();
    // Producers blocked on a page that will never read again are let go, then the transfers
    // still running are waited for, and only then do the connections' coroutines go.
    ctx_->pipes.close_all();
    ctx_->workers->join();
    if (runtime_) {
        boost::system::error_code ignored;
        runtime_->acceptor.close(ignored);
    }
    runtime_.reset();
    ctx_.reset();
}

}  // namespace harbex_desktop::proxy
