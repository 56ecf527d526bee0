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

// Returns once the gateway's thread runs; serving then goes on for the life of the process.
// `web_files` stands in for the state's web root folder when given (the embedded build).
Status serve(platform::Listener listener, std::shared_ptr<state::ShellState> state,
             std::unique_ptr<WebFiles> web_files = nullptr);

}  // namespace harbex_desktop::proxy
