#pragma once
// The loopback gateway: takes over the bound listener and serves it on its own thread.

#include <cstdint>
#include <memory>

#include "core/result.hpp"
#include "core/state.hpp"
#include "gateway/web_files.hpp"
#include "platform/sys/listener.hpp"

namespace harbex_desktop::proxy {

inline constexpr std::uint16_t kPort = 17321;
// The document server's origin, beside the app's. A fixed port keeps it one origin across
// launches: the web view's persistent website data (the editor's worker, storage and caches)
// stays under one name the shell can manage, instead of a new origin each start.
inline constexpr std::uint16_t kDocumentPort = kPort + 1;

// Returns once the gateway's thread runs; serving then goes on for the life of the process.
// `documents` is the document origin's listener. `web_files` stands in for the state's web
// root folder when given (the embedded build).
Status serve(platform::Listener listener, platform::Listener documents,
             std::shared_ptr<state::ShellState> state,
             std::unique_ptr<WebFiles> web_files = nullptr);

}  // namespace harbex_desktop::proxy
