#pragma once
// The desktop's notification daemon (org.freedesktop.Notifications on the session bus), as far
// as the shell speaks to it directly: its capabilities, and notices that can be clicked (a
// daemon without actions gets its notices through notify-send).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace harbex_desktop::platform {

struct BusNotice {
    std::string app_name;
    std::string icon;  // a file path, or empty
    std::string title;
    std::string body;
};

// Hands the notice to the daemon with a default action (a click on it). Fails with the bus's
// own text when no daemon can be reached, and with "系统通知没有发出" when the daemon refuses
// it. Blocking: never on the GTK thread.
Status notify_over_bus(const BusNotice& notice, int timeout_ms);

// Runs `clicked` on the main thread whenever the user clicks one of the notices handed over by
// `notify_over_bus`. Call once, on the main thread, before the first notice.
void on_notice_clicked(std::function<void()> clicked);

// The daemon's GetCapabilities answer ("body", "body-markup", …), or nothing when no daemon
// answers within `timeout_ms`. Blocking: never on the GTK thread.
std::optional<std::vector<std::string>> notification_capabilities(int timeout_ms);

}  // namespace harbex_desktop::platform
