#pragma once
// Detached helper threads of the updater, named so that they can be told apart in a debugger.

#include <functional>
#include <string_view>

namespace harbex_desktop::update {

// Runs `work` on a new detached thread called `name` (the system keeps its first 15 bytes).
// False when no thread could be started; `work` has then not run.
bool start_detached(std::string_view name, std::function<void()> work);

}  // namespace harbex_desktop::update
