#pragma once
// The gateway server: its own multi-threaded Asio runtime accepting on a listener that was
// bound before. Each thread runs one shard (an io_context and its upstream lane); a connection
// and the transfers that answer it stay on the shard that accepted it, one coroutine per
// connection. A small pool takes the blocking work: file reads, the refresh and its retry.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.hpp"
#include "core/state.hpp"
#include "gateway/web_files.hpp"
#include "platform/sys/listener.hpp"

namespace harbex_desktop::proxy {

struct Context;

struct Options {
    std::uint16_t port = 17321;  // the port of the app's origin (Host, Origin)
    // The document server's origin: its listener, bound beside the app's on a loopback address
    // of its own, and that address and port (Host, Origin, redirects). Without one, office-proxy
    // paths are served nowhere.
    std::optional<platform::Listener> documents;
    std::string document_address = "127.0.0.2";
    std::uint16_t document_port = 0;
    std::string secret;                   // empty: the launch secret
    std::size_t io_threads = 0;           // 0: one per processor core
    std::size_t transfer_workers = 16;    // the pool for blocking work
    std::unique_ptr<WebFiles> web_files;  // null: the folder of the state's web root, if any
    std::function<Status(state::ShellState&)> refresh;  // null: the service API client's
};

class Gateway {
  public:
    // Takes the listener over and starts serving on threads of its own. The listener is made
    // non-blocking first; failing that is "本地端口无法监听: {}".
    static Result<std::unique_ptr<Gateway>> start(platform::Listener listener,
                                                  std::shared_ptr<state::ShellState> state,
                                                  Options options = {});
    // Stops serving and waits for running transfers (tests; the shell's gateway lives on).
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

  private:
    struct Runtime;
    Gateway() = default;
    std::unique_ptr<Runtime> runtime_;
    std::shared_ptr<Context> ctx_;
};

}  // namespace harbex_desktop::proxy
