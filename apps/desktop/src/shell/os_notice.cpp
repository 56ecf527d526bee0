#include "shell/os_notice.hpp"

namespace harbex_desktop::os_notice {

void start(std::shared_ptr<state::ShellState>) {}

}  // namespace harbex_desktop::os_notice
