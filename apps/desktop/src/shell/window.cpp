#include "shell/window.hpp"

namespace harbex_desktop::window {

std::optional<std::filesystem::path> web_root() { return std::nullopt; }

Status open(std::shared_ptr<state::ShellState>) { return {}; }

}  // namespace harbex_desktop::window
