/*
 * Puts the shell's icon in the status area, routes its clicks and menu choices to the caller's
 * hooks, and keeps its tooltip and items current. `attach` builds the options, creates the
 * notifier and publishes its pointer, which `tray_on_show` reads to tell the window code whether
 * hiding is an option. After one refresh on the calling thread, a detached thread repeats
 * `refresh_tray` every two seconds, feeding each answer back in as the next `shown`.
 */
#include "shell/tray.hpp"

#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/product.hpp"
#include "core/text.hpp"
#include "platform/gui/icon.hpp"
#include "shell/brand_icon.hpp"
#include "shell/window.hpp"
#include "sync/sync_drive.hpp"
#include "sync/sync_gate.hpp"

namespace harbex_desktop::window {
namespace {

// Does not own the notifier: the static `kept` in `attach` does. Null until creation succeeds, so
// `tray_on_show` answers false before that.
std::atomic<platform::StatusNotifier*> attached_tray{nullptr};

}  // namespace

bool tray_on_show() {
    auto* tray = attached_tray.load();
    return tray && tray->on_show();
}

std::optional<platform::TrayPixmap> brand_icon() {
    return platform::decode_png(brand_icon_png());
}

std::vector<platform::TrayItem> tray_menu(const TrayItems& items, bool show_conflicts) {
    std::vector<platform::TrayItem> menu{items.open};
    if (items.pause)
        menu.push_back(*items.pause);
    if (items.conflicts && show_conflicts)
        menu.push_back(*items.conflicts);
    menu.push_back(items.quit);
    return menu;
}

TrayStatus tray_status() {
    return TrayStatus{product::current(), 0, false, false};
}

bool refresh_tray(platform::StatusNotifier& tray, const TrayStatus& status, TrayItems& items,
                  bool shown) {
    items.status.label = status.text;
    tray.set_tooltip(text::format("{} · {}", product::current(), status.text));
    if (items.pause) {
        items.pause->label = status.paused ? "继续同步" : "暂停同步";
        items.pause->enabled = status.pause_available;
        tray.set_item(items.pause->id, items.pause->label, items.pause->enabled);
    }
    if (items.conflicts && status.conflicts != 0) {
        items.conflicts->label = text::format("{} 个冲突待处理", std::to_string(status.conflicts));
        items.conflicts->enabled = true;
        tray.set_item(items.conflicts->id, items.conflicts->label, true);
    }
    // The menu is sent again only when conflicts appear or vanish: going from 0 to 3 rebuilds it,
    // while 3 to 5 only relabels the item above.
    bool has_conflicts = status.conflicts != 0;
    if (has_conflicts != shown)
        tray.set_menu(tray_menu(items, has_conflicts));
    return has_conflicts;
}

void toggle_pause(std::shared_ptr<state::ShellState> state) {
    // The current pause state is also the wish to resume: when paused, `resume` is true and the
    // pause is set to false. Without a shell state the gate is flipped directly.
    bool resume = sync_gate::paused();
    if (!state) {
        sync_gate::set_paused(!resume);
        return;
    }
    sync_drive::set_sync_paused(std::move(state), !resume);
}

void open_conflicts(const TrayHooks& hooks) {
    if (hooks.show_main)
        hooks.show_main();
    if (hooks.emit)
        hooks.emit("harbex-shell-command", nlohmann::json{{"cmd", "sync"}});
}

Status attach(std::shared_ptr<state::ShellState> state, TrayHooks hooks) {
    auto items = std::make_shared<TrayItems>();
    platform::TrayOptions options;
    options.id = "tray";
    options.title = product::current();
    options.tooltip = product::current();
    if (auto icon = brand_icon())
        options.icon = std::move(*icon);
    options.menu = tray_menu(*items, false);
    options.on_hidden = [](const std::string& why) {
        std::fprintf(stderr, "%s\n", text::format("托盘暂未显示: {}", why).c_str());
    };
    // A window hidden in the tray would be lost with the tray's host: it comes back minimised.
    options.on_host_gone = [] { restore_hidden_main(); };
    options.on_activate = [hooks] {
        if (hooks.show_main)
            hooks.show_main();
    };
    // The ids compared here are those given to the items in `TrayItems`; an unset hook makes its
    // choice do nothing. Hooks and state are captured by value because the callbacks outlive this
    // call.
    options.on_menu = [hooks, state](const std::string& id) {
        if (id == "open" && hooks.show_main)
            hooks.show_main();
        if (id == "quit" && hooks.exit)
            hooks.exit(0);
        if (id == "pause")
            toggle_pause(state);
        if (id == "conflicts")
            open_conflicts(hooks);
    };
    auto created = platform::StatusNotifier::create(std::move(options));
    if (!created)
        return fail(created.error());
    std::shared_ptr<platform::StatusNotifier> tray = *created;
    // Kept to the end of the process, whether or not the refresh thread starts.
    static std::shared_ptr<platform::StatusNotifier> kept;
    kept = tray;
    attached_tray.store(tray.get());
    // Runs before the thread starts, so `items` is never touched by two threads at once.
    bool shown = refresh_tray(*tray, tray_status(), *items, false);
    try {
        std::thread([tray, items, shown]() mutable {
            ::prctl(PR_SET_NAME, "harbex-tray");
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                shown = refresh_tray(*tray, tray_status(), *items, shown);
            }
        }).detach();
    } catch (const std::system_error&) {
        // The tray still counts as attached; it keeps the texts of the first refresh.
        std::fprintf(stderr, "托盘状态不会自动刷新\n");
    }
    return {};
}

}  // namespace harbex_desktop::window
