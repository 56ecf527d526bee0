#include "shell/tray.hpp"

namespace harbex_desktop::tray {

Status attach() { return fail("尚未提供托盘"); }

}  // namespace harbex_desktop::tray
