#pragma once
// The loopback gateway: takes over the bound listener and serves it on its own thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/state.hpp"
#include "gateway/web_files.hpp"
#include "platform/sys/listener.hpp"

namespace harbex_desktop::proxy {

inline constexpr std::string_view kAddress = "127.0.0.1";
inline constexpr std::uint16_t kPort = 17321;
// The document server's origin. Cookies and storage are kept per host, not per port, so it has a
// loopback address of its own (Linux routes all of 127/8 to the loopback device): nothing a
// document page stores can reach the app's cookies. A fixed address and port keep it one origin
// across launches: the web view's persistent website data (the editor's worker, storage and
// caches) stays under one name the shell can manage, instead of a new origin each start.
inline constexpr std::string_view kDocumentAddress = "127.0.0.2";
inline constexpr std::uint16_t kDocumentPort = 17322;

// "http://{address}:{port}", the origin a listener serves.
std::string origin_of(std::string_view address, std::uint16_t port);

// Returns once the gateway's thread runs; serving then goes on for the life of the process.
// `documents` is the document origin's listener. `web_files` stands in for the state's web
// root folder when given (the embedded build).
Status serve(platform::Listener listener, platform::Listener documents,
             std::shared_ptr<state::ShellState> state,
             std::unique_ptr<WebFiles> web_files = nullptr);

}  // namespace harbex_desktop::proxy
