// The gateway alone, for bench/gateway.sh: the real proxy::Gateway on a free loopback port
// with a fixed secret and a session token, so that load tools can reach it without a window.
//
//   harbex-gateway-bench --api ORIGIN --secret S --token T [--web-root DIR | --embedded 1]
//                        [--pick FILE] [--io-threads N]
//
// --embedded 1 serves the web build compiled into the program, as the shell does without a
// resource folder; --web-root serves a folder, as an installed resource folder is served.
// --io-threads sets the number of shards (by default one per core, as in the shell).
// Prints "port=N" (and "pick=TOKEN" for the picked file) on standard output once it serves,
// then serves until SIGTERM or SIGINT. On SIGTERM it prints nothing more and exits 0.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/config.hpp"
#include "core/http_client.hpp"
#include "core/identity.hpp"
#include "core/session.hpp"
#include "core/state.hpp"
#include "gateway/server.hpp"
#include "platform/sys/listener.hpp"
#include "shell/embedded_web.hpp"

namespace {

using namespace harbex_desktop;

int usage(const char* why) {
    std::fprintf(stderr,
                 "harbex-gateway-bench: %s\nusage: harbex-gateway-bench --api ORIGIN --secret S "
                 "--token T [--web-root DIR | --embedded 1] [--pick FILE]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view name = argv[i];
        if (name.substr(0, 2) != "--")
            return usage("options come as --name value pairs");
        args[std::string(name.substr(2))] = argv[i + 1];
    }
    if (argc % 2 == 0)
        return usage("an option has no value");
    for (const char* required : {"api", "secret", "token"}) {
        if (!args.count(required))
            return usage("--api, --secret and --token are needed");
    }

    // Every thread the gateway starts inherits this mask, so the signals reach sigwait below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    config::Config c;
    c.api_origin = args["api"];
    c.web_dev = "http://127.0.0.1:9";
    c.app_name = "Harbex";
    c.service_code = "local";
    c.bundle_id = "cn.morvale.harbex.desktop.bench";
    auto client = http::Client::create({});
    if (!client)
        return usage(client.error().c_str());
    std::optional<std::filesystem::path> web_root;
    if (args.count("web-root"))
        web_root = args["web-root"];
    std::string ua = identity::user_agent(identity::kCurrent, c.app_name, c.service_code);
    auto state = std::make_shared<state::ShellState>(
        c, *client, session::Tokens{args["token"], "bench-refresh"}, ua, "dv_bench0001",
        "bench-host", web_root);

    std::string pick_token;
    if (args.count("pick")) {
        auto picked = state->import_paths({args["pick"]});
        if (!picked || picked->size() != 1 || picked->front().token.empty())
            return usage("--pick must name one readable regular file");
        pick_token = picked->front().token;
    }

    auto bound = platform::Listener::bind("127.0.0.1", 0);
    if (!bound)
        return usage(bound.error().c_str());
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(bound->fd(), reinterpret_cast<sockaddr*>(&addr), &len);
    const std::uint16_t port = ntohs(addr.sin_port);

    // The shell's own options (one I/O thread per core, the default transfer pool), only the
    // port and the secret differ.
    proxy::Options options;
    options.port = port;
    options.secret = args["secret"];
    if (args.count("embedded"))
        options.web_files = std::make_unique<window::EmbeddedWebFiles>();
    if (args.count("io-threads"))
        options.io_threads = std::stoul(args["io-threads"]);
    auto gateway = proxy::Gateway::start(std::move(*bound), state, std::move(options));
    if (!gateway)
        return usage(gateway.error().c_str());

    std::printf("port=%u\n", static_cast<unsigned>(port));
    if (!pick_token.empty())
        std::printf("pick=%s\n", pick_token.c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    gateway->reset();
    return 0;
}
