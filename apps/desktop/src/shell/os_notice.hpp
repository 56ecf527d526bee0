#pragma once
// System notifications and their poller.

#include <memory>

#include "core/state.hpp"

namespace harbex_desktop::os_notice {

// The notification poller; runs for the life of the process on the shared runtime.
void start(std::shared_ptr<state::ShellState> state);

}  // namespace harbex_desktop::os_notice
