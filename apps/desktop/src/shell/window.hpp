#pragma once
// The main window with the web view on the gateway.

#include <filesystem>
#include <memory>
#include <optional>

#include "core/result.hpp"
#include "core/state.hpp"

namespace harbex_desktop::window {

// The "web" folder of the application's resource folder, or nothing when there is none.
std::optional<std::filesystem::path> web_root();

Status open(std::shared_ptr<state::ShellState> state);

}  // namespace harbex_desktop::window
