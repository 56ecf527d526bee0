#pragma once
// What every gateway handler shares: the shell state, the gateway's own origin and secret,
// the web-client files and the transfer workers. Built once when the gateway starts.

#include <boost/asio/thread_pool.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "core/state.hpp"
#include "gateway/quiet_trim.hpp"
#include "gateway/transfer.hpp"
#include "gateway/web_files.hpp"

namespace harbex_desktop::proxy {

struct Context {
    std::shared_ptr<state::ShellState> state;
    std::uint16_t port = 0;           // the app's origin
    std::string document_address;     // the document server's origin: its loopback address
    std::uint16_t document_port = 0;  // and its port; 0 without one
    std::string secret;               // the per-launch cookie value
    std::unique_ptr<WebFiles> web;    // null: forward web-client requests to the dev server
    std::function<Status(state::ShellState&)> refresh;  // called holding the refresh lock
    // Blocking work (libcurl transfers, the refresh lock, file reads) runs here, never on the
    // gateway's coroutines.
    std::unique_ptr<boost::asio::thread_pool> workers;
    PipeRegistry pipes;
    // Gives memory back after large replies once they stop coming; null: after each one.
    std::unique_ptr<QuietTrim> trim;

    // "127.0.0.1:{port}" and "http://127.0.0.1:{port}"; the document origin's likewise.
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    std::string origin() const { return "http://" + host(); }
    std::string document_host() const {
        return document_address + ":" + std::to_string(document_port);
    }
    std::string document_origin() const { return "http://" + document_host(); }
};

}  // namespace harbex_desktop::proxy
