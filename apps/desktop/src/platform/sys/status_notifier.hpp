#pragma once
// A status-bar icon for Linux desktops: a StatusNotifierItem with a dbusmenu menu, exported on
// the session bus over GDBus and registered with the desktop's StatusNotifierWatcher.
//
// Create it on the main thread; its D-Bus handlers (menu clicks, activation) then run on the
// main loop. The setters may be called from any thread: they hand the change to the main loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace harbex_desktop::platform {

struct TrayItem {
    std::string id;     // the identifier handed back on a click
    std::string label;  // the text shown
    bool enabled = true;
};

// An icon image: ARGB32 pixels, in network byte order, row after row.
struct TrayPixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
};

struct TrayOptions {
    std::string id = "tray";
    std::string title;
    std::string tooltip;
    TrayPixmap icon;
    std::vector<TrayItem> menu;
    std::function<void(const std::string& item_id)> on_menu;  // a menu item was chosen
    std::function<void()> on_activate;                        // primary (left) click on the icon
    // The item is not on show: no tray host at the start, or a host that refused it. Comes on
    // the main loop; the item is registered whenever a host appears later.
    std::function<void(const std::string& why)> on_hidden;
    // The host that had the item on show left the bus (a panel that quit or crashed). Comes on
    // the main loop; whatever only the item could bring back must come back another way.
    std::function<void()> on_host_gone;
    std::string bus_address;  // empty: the session bus
};

class StatusNotifier {
  public:
    // Exports the item and follows the desktop's StatusNotifierWatcher: registers with every
    // watcher that appears on the bus, now or later (a panel that starts late or restarts).
    // Fails when the session bus cannot be reached or the item cannot be exported.
    static Result<std::shared_ptr<StatusNotifier>> create(TrayOptions options);
    ~StatusNotifier();
    StatusNotifier(const StatusNotifier&) = delete;
    StatusNotifier& operator=(const StatusNotifier&) = delete;

    void set_tooltip(std::string text);
    void set_menu(std::vector<TrayItem> items);
    // Changes one item's text and enabled flag in place.
    void set_item(const std::string& id, std::string label, bool enabled);

    // Whether a tray host has taken the item and is still on the bus. Any thread.
    bool on_show() const;

    // The bus name the item is exported under (for tests and diagnostics).
    std::string bus_name() const;

    struct State;

  private:
    explicit StatusNotifier(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace harbex_desktop::platform
