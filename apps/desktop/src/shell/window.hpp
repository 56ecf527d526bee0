#pragma once
// The one main window (label "main"): the web view on the gateway with the bridge script, the
// command channel to the dispatcher, events to the page, file drops and the close behaviour.
// Everything runs on the main thread unless a function says otherwise.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/state.hpp"
#include "shell/commands.hpp"

namespace harbex_desktop::platform {
class WebWindow;
struct DownloadReport;
}  // namespace harbex_desktop::platform

namespace harbex_desktop::window {

inline constexpr std::string_view kLabel = "main";

// The "web" folder of the application's resource folder (<executable>/../share/harbex-desktop
// on Linux), or nothing when there is no such folder.
std::optional<std::filesystem::path> web_root();

struct Options {
    bool automation = false;  // "--automation": WebKitWebDriver may drive the web view
};

// Creates the main window on http://127.0.0.1:17321/harbex/ and starts loading it. The page
// gets its first byte only once the gateway serves, so the state may follow (`use_state`).
Status open(const std::string& user_agent, std::shared_ptr<commands::Dispatcher> dispatcher,
            Options options = {});
// The state the window's file drops are noted in; given before the gateway serves.
void use_state(std::shared_ptr<state::ShellState> state);

// The main window, or nothing before `open`.
platform::WebWindow* main_window();

void retitle(const std::string& title);
// Shown, un-minimised and focused.
void show_main();
void minimize_main();
// Where a close that minimises puts the window: hidden when a tray host shows the tray (its
// "打开" brings it back), else minimised to the taskbar.
void put_away_main();
// A main window hidden out of the taskbar is shown again, minimised to the taskbar; a window
// on show or minimised stays as it is. For when the tray that could bring it back goes.
void restore_hidden_main();

// Told to the page about each download it started, once its file has a name: {"id", "name",
// "state" ("in_progress", "done", "failed"), "received", "total" (-1: unknown)} and, when it
// failed, "message".
inline constexpr std::string_view kDownload = "harbex-download";
// Told to the page, besides, when a download could not be saved or did not complete, with
// {"name", "message"}.
inline constexpr std::string_view kDownloadFailed = "harbex-download-failed";

// The payload of kDownload, and both events sent for a report. Any thread.
nlohmann::ordered_json download_payload(const platform::DownloadReport& report);
void tell_download(const platform::DownloadReport& report);

// Sends an event ("harbex-…") with a JSON payload (null: none) to the page. Any thread.
void emit(const std::string& event, const nlohmann::ordered_json& payload = nullptr);

// The saved close action: true means quit (also with no or an unreadable close-action.txt).
bool close_action();
Status set_close_action(std::string_view action);
// Whether the first-close question is still to be asked (close-hint.txt is not a file).
bool close_hint_pending();

enum class CloseAnswer { quit, minimize, dismissed };
CloseAnswer prompt_first_close();
// Quit exits with code 0; otherwise the main window is put away (`put_away_main`).
void perform_close(bool quit);

// How long a quit waits for the page's close steps (an open editor saving what was typed).
inline constexpr std::chrono::milliseconds kCloseStepsLimit{5000};
// Ends the process with code 0: at once, or, while the page holds close steps, once they are
// done or kCloseStepsLimit has passed. Later calls while it waits change nothing. Any thread.
void quit();

// True while a first-close question is being arranged or on screen.
extern std::atomic<bool> CLOSE_PROMPT_BUSY;

// The answer of a close request of the main window: true keeps the window open.
bool handle_close_request();

}  // namespace harbex_desktop::window
