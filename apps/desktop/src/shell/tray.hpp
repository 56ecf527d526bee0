#pragma once
// The tray: a status-bar icon with "打开" and "退出", a tooltip naming the product and the
// tray status, refreshed every two seconds on the thread "harbex-tray".

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "core/state.hpp"
#include "platform/sys/status_notifier.hpp"

namespace harbex_desktop::window {

// What the tray asks of the window and the application (all called on the main thread).
struct TrayHooks {
    std::function<void()> show_main;
    std::function<void(const std::string& event, const nlohmann::json& payload)> emit;
    std::function<void(int code)> exit;
};

// The input of each refresh.
struct TrayStatus {
    std::string text;
    unsigned conflicts = 0;
    bool paused = false;
    bool pause_available = false;
};

// The tray's menu items; the pause and conflicts items are not created on this platform.
struct TrayItems {
    platform::TrayItem status{"status", "正在检查同步", false};
    platform::TrayItem open{"open", "打开", true};
    std::optional<platform::TrayItem> pause;
    std::optional<platform::TrayItem> conflicts;
    platform::TrayItem quit{"quit", "退出", true};
};

// Creates the tray, refreshes it once and starts the refresh thread. Main thread only.
Status attach(std::shared_ptr<state::ShellState> state, TrayHooks hooks);

// Whether the tray is attached and a tray host shows it. Any thread.
bool tray_on_show();

// The embedded icon, decoded.
std::optional<platform::TrayPixmap> brand_icon();

// Open, then pause when it exists, then conflicts when it exists and is shown, then quit.
std::vector<platform::TrayItem> tray_menu(const TrayItems& items, bool show_conflicts);

// The tray status: the product name, no conflicts, no pause (the drive is not mounted here).
TrayStatus tray_status();

// Applies the status to the items and tooltip; answers whether conflicts are now shown.
bool refresh_tray(platform::StatusNotifier& tray, const TrayStatus& status, TrayItems& items,
                  bool shown);

// The tray's pause arm: flips the sync pause.
void toggle_pause(std::shared_ptr<state::ShellState> state);

// The tray's conflicts arm: shows the window and asks the page for its sync view.
void open_conflicts(const TrayHooks& hooks);

}  // namespace harbex_desktop::window
