#pragma once
// The desktop's notification daemon (org.freedesktop.Notifications on the session bus), as far
// as the shell asks it anything directly; notices themselves go through notify-send.

#include <optional>
#include <string>
#include <vector>

namespace harbex_desktop::platform {

// The daemon's GetCapabilities answer ("body", "body-markup", …), or nothing when no daemon
// answers within `timeout_ms`. Blocking: never on the GTK thread.
std::optional<std::vector<std::string>> notification_capabilities(int timeout_ms);

}  // namespace harbex_desktop::platform
