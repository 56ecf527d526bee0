#pragma once
// The status-bar (tray) icon with its menu and tooltip.

#include "core/result.hpp"

namespace harbex_desktop::tray {

Status attach();

}  // namespace harbex_desktop::tray
