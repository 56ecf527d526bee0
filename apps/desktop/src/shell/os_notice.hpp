#pragma once
// System notifications: new shares found by polling the service, and sync failures. Each
// notice is shown at most once per key; a notice that cannot be shown costs one line on
// standard error and nothing else.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "core/state.hpp"
#include "shell/work_lane.hpp"

namespace harbex_desktop::os_notice {

struct Alert {
    std::string key;  // "share:{id}" or "sync:{text}"
    std::string title;
    std::string body;
};

struct ShareNote {
    std::string id;
    std::string title;
    std::string content;
};

// The poller: polls at once, then 20 seconds after each poll ends, for the life of the process.
void start(std::shared_ptr<state::ShellState> state);

// What the poller keeps between polls; only its task touches it.
struct Poller {
    std::shared_ptr<state::ShellState> state;
    std::set<std::string> known;  // "share:{id}" of every share seen since the session began
    bool primed = false;          // the first successful poll of the session is done
};

// One poll: forgets everything without a session, else reads, records and hands what is new to
// `show_once`. Answers the alerts it handed on.
std::vector<Alert> poll_once(Poller& poller);

// One poll's two reads: the "notify_share" preference (default true) and the share notes.
Result<std::pair<bool, std::vector<ShareNote>>> pull(state::ShellState& state);

// A new-share item of the notification list, or nothing.
std::optional<ShareNote> shares_from(const nlohmann::json& item);

// Records the notes' keys and answers what to announce: nothing until primed, and nothing while
// the preference is off; one alert for one or several fresh shares.
std::vector<Alert> take_shares(std::set<std::string>& known, bool primed,
                               const std::vector<ShareNote>& notes, bool notify_share);

// Raises a sync failure as a notification titled with the product name.
void sync_failed(std::string_view text);

// Forgets every "sync:" key, so each sync failure can be raised again after a success.
void release_sync_keys();

// Hands the alert to the notification worker unless its key was shown before.
void show_once(const Alert& alert);

// The one notification worker: shows queued notices one at a time, on a thread of its own
// ("harbex-notice") started with the first notice. At most `limit` notices wait; a notice it
// cannot take, and one that waited longer than `stale_after` (a flood), is dropped and counted,
// so nothing is shown late and nothing grows without bound. Any thread may offer.
class NoticeQueue {
  public:
    using Clock = std::chrono::steady_clock;
    using Show = std::function<void(const std::string& title, const std::string& body)>;
    // Told when the queue has run dry after dropping notices, with how many it dropped.
    using Dropped = std::function<void(std::uint64_t count)>;

    NoticeQueue(Show show, Dropped dropped, std::size_t limit, Clock::duration stale_after,
                std::function<Clock::time_point()> now = Clock::now);

    // False when the notice was dropped because the queue is full.
    bool offer(std::string title, std::string body);
    // Notices dropped so far (full queue or stale).
    std::uint64_t dropped() const;
    // Returns once nothing is queued or on screen.
    void wait_idle() { lane_.wait_idle(); }

  private:
    void count_drop();
    void report_if_dry();

    Show show_;
    Dropped on_dropped_;
    Clock::duration stale_after_;
    std::function<Clock::time_point()> now_;
    mutable std::mutex mutex_;
    std::uint64_t dropped_ = 0, unreported_ = 0;
    shell::WorkLane lane_;  // last: its thread stops before the members above go
};

// Escapes "&", "<" and ">" so that a notification server that reads body markup shows the
// text as written.
std::string escape_markup(std::string_view text);

// Trims, turns control characters into spaces, drops the bidirectional controls and keeps at
// most `limit` scalar values.
std::string clean_text(std::string_view text, std::size_t limit);

// The notification daemon's capabilities (freedesktop GetCapabilities on the session bus), or
// nothing when no daemon answers.
std::optional<std::vector<std::string>> capabilities();

// The body as the daemon is to get it: markup-escaped where the daemon reads body markup (or
// does not say), as written where it shows bodies as plain text.
std::string body_for(const std::optional<std::vector<std::string>>& capabilities,
                     std::string_view body);

// What a helper said of a D-Bus failure, without the error's name before it.
std::string without_error_name(std::string_view said);

// Puts a notification on screen, under the app's name and icon: straight to a daemon that takes
// actions (a click opens the window), else with `notify-send`, waited for. The error is the
// system's reason: the bus's when no daemon answers, notify-send's own words when it fails,
// or how it ended when it said nothing.
Status display(const std::string& title, const std::string& body);

// The notification worker's step: `display`, and a failure as one line on standard error,
// "系统通知没有发出：{}".
void show_now(const std::string& title, const std::string& body);

}  // namespace harbex_desktop::os_notice
