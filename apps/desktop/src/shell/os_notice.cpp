#include "shell/os_notice.hpp"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "core/child_outcome.hpp"
#include "core/locks.hpp"
#include "core/product.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "platform/sys/notifications.hpp"
#include "platform/sys/process.hpp"
#include "shell/brand_icon.hpp"
#include "sync/sync_drive.hpp"

namespace harbex_desktop::os_notice {
namespace {

constexpr auto kPollPause = std::chrono::seconds(20);
constexpr int kCapabilitiesTimeoutMs = 2000;
// notify-send returns once the daemon has the notice; one that hangs is not waited for longer.
constexpr auto kNotifySendPatience = std::chrono::seconds(10);
constexpr const char* kPreferencesPath = "/harbex/api/v1/me/preferences";
constexpr const char* kNotificationsPath =
    "/harbex/api/v1/notifications?unread_only=true&page=1&page_size=20";

// The keys of every alert accepted so far.
Guarded<std::set<std::string>>& seen() {
    static auto* s = new Guarded<std::set<std::string>>("notices");
    return *s;
}

std::string trimmed_string(const nlohmann::json& item, const char* key) {
    auto it = item.find(key);
    return (it != item.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

std::string share_body(const ShareNote& note) {
    std::string title = text::trim(note.title), content = text::trim(note.content);
    if (!title.empty() && !content.empty() && title != content)
        return title + "：" + content;
    if (!title.empty())
        return title;
    if (!content.empty())
        return content;
    return "收到新的分享";
}

// A notice waits at most this long; a few are kept, the rest of a flood is dropped.
constexpr std::size_t kWaitingNotices = 4;
constexpr auto kStaleNotice = std::chrono::seconds(10);

NoticeQueue& notices() {
    static auto* q = new NoticeQueue(
        show_now,
        [](std::uint64_t count) {
            std::fprintf(stderr, "%s\n",
                         text::format("系统通知太多，略过了 {} 条", std::to_string(count)).c_str());
        },
        kWaitingNotices, kStaleNotice);  // never destroyed: callers run until the process ends
    return *q;
}

// The poll loop: the poller and the timer of its pause.
struct PollLoop {
    Poller poller;
    boost::asio::steady_timer timer{runtime::executor()};

    static void run(std::shared_ptr<PollLoop> self) {
        poll_once(self->poller);
        self->timer.expires_after(kPollPause);
        self->timer.async_wait(
            [self](const boost::system::error_code&) { runtime::spawn([self] { run(self); }); });
    }
};

}  // namespace

void start(std::shared_ptr<state::ShellState> state) {
    auto loop = std::make_shared<PollLoop>();
    loop->poller.state = std::move(state);
    PollLoop::run(loop);
}

std::vector<Alert> poll_once(Poller& poller) {
    if (!poller.state->vault.current()) {
        poller.known.clear();
        poller.primed = false;
        return {};
    }
    auto pulled = pull(*poller.state);
    if (!pulled)
        return {};
    auto alerts = take_shares(poller.known, poller.primed, pulled->second, pulled->first);
    for (const auto& alert : alerts)
        show_once(alert);
    poller.primed = true;
    return alerts;
}

Result<std::pair<bool, std::vector<ShareNote>>> pull(state::ShellState& state) {
    auto prefs = sync_drive::get_data(state, kPreferencesPath);
    if (!prefs)
        return fail(prefs.error());
    auto list = sync_drive::get_data(state, kNotificationsPath);
    if (!list)
        return fail(list.error());
    bool notify = true;
    if (prefs->is_object()) {
        auto it = prefs->find("notify_share");
        if (it != prefs->end() && it->is_boolean())
            notify = it->get<bool>();
    }
    std::vector<ShareNote> notes;
    if (list->is_object()) {
        auto items = list->find("list");
        if (items != list->end() && items->is_array()) {
            for (const auto& item : *items) {
                if (auto note = shares_from(item))
                    notes.push_back(std::move(*note));
            }
        }
    }
    return std::pair{notify, std::move(notes)};
}

std::optional<ShareNote> shares_from(const nlohmann::json& item) {
    if (!item.is_object())
        return std::nullopt;
    auto type = item.find("type");
    if (type == item.end() || !type->is_string() || *type != "share.inbox")
        return std::nullopt;
    auto id = item.find("id");
    if (id == item.end() || !id->is_string() || text::trim(id->get<std::string>()).empty())
        return std::nullopt;
    return ShareNote{id->get<std::string>(), trimmed_string(item, "title"),
                     trimmed_string(item, "content")};
}

std::vector<Alert> take_shares(std::set<std::string>& known, bool primed,
                               const std::vector<ShareNote>& notes, bool notify_share) {
    std::vector<const ShareNote*> fresh;
    for (const auto& note : notes) {
        if (note.id.empty())
            continue;
        bool added = known.insert("share:" + note.id).second;
        if (added && primed && notify_share)
            fresh.push_back(&note);
    }
    if (fresh.empty())
        return {};
    std::string key = "share:" + fresh.front()->id;
    if (fresh.size() == 1)
        return {Alert{key, "新分享", share_body(*fresh.front())}};
    return {Alert{key, "新分享", text::format("收到 {} 条新分享", std::to_string(fresh.size()))}};
}

void sync_failed(std::string_view raw) {
    std::string cleaned = clean_text(raw, 80);
    if (cleaned.empty())
        return;
    for (const char* quiet : {"已暂停", "还没登录", "登录后才能"}) {
        if (cleaned.find(quiet) != std::string::npos)
            return;
    }
    show_once(Alert{"sync:" + cleaned, product::current(), cleaned});
}

void release_sync_keys() {
    try {
        seen().with([](std::set<std::string>& keys) {
            std::erase_if(keys, [](const std::string& k) { return k.starts_with("sync:"); });
        });
    } catch (...) {
    }
}

void show_once(const Alert& alert) {
    if (alert.key.empty())
        return;
    bool fresh = false;
    try {
        fresh =
            seen().with([&](std::set<std::string>& keys) { return keys.insert(alert.key).second; });
    } catch (...) {
        return;
    }
    if (!fresh)
        return;
    std::string title = clean_text(alert.title, 32), body = clean_text(alert.body, 120);
    if (title.empty() || body.empty())
        return;
    notices().offer(std::move(title), std::move(body));  // a dropped alert's key stays recorded
}

NoticeQueue::NoticeQueue(Show show, Dropped dropped, std::size_t limit, Clock::duration stale_after,
                         std::function<Clock::time_point()> now)
    : show_(std::move(show)),
      on_dropped_(std::move(dropped)),
      stale_after_(stale_after),
      now_(std::move(now)),
      lane_("harbex-notice", limit) {}

bool NoticeQueue::offer(std::string title, std::string body) {
    const auto queued = now_();
    const bool taken = lane_.post([this, title = std::move(title), body = std::move(body), queued] {
        if (now_() - queued > stale_after_)
            count_drop();
        else
            show_(title, body);
        report_if_dry();
    });
    if (!taken)
        count_drop();  // the lane is full, so a task still to run reports it
    return taken;
}

std::uint64_t NoticeQueue::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void NoticeQueue::count_drop() {
    std::lock_guard lock(mutex_);
    ++dropped_;
    ++unreported_;
}

void NoticeQueue::report_if_dry() {
    if (lane_.waiting() != 0)
        return;
    std::uint64_t count;
    {
        std::lock_guard lock(mutex_);
        count = std::exchange(unreported_, 0);
    }
    if (count && on_dropped_)
        on_dropped_(count);
}

std::string escape_markup(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void show_now(const std::string& title, const std::string& body) {
    constexpr std::string_view kNotSent = "系统通知没有发出";
    auto shown = display(title, body);
    if (shown)
        return;
    // A daemon that refused the notice gave no reason of its own: the line says so once.
    const std::string line = shown.error() == kNotSent
                                 ? std::string(kNotSent)
                                 : text::format("系统通知没有发出：{}", shown.error());
    std::fprintf(stderr, "%s\n", line.c_str());
}

namespace {

// U+061C, U+200E, U+200F, U+202A..U+202E and U+2066..U+2069, as UTF-8.
bool bidi_control(std::string_view scalar) {
    if (scalar == "\xD8\x9C")
        return true;
    if (scalar.size() != 3 || scalar[0] != '\xE2')
        return false;
    const auto b1 = static_cast<unsigned char>(scalar[1]),
               b2 = static_cast<unsigned char>(scalar[2]);
    return (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) ||
           (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9);
}

}  // namespace

std::string clean_text(std::string_view raw, std::size_t limit) {
    std::string t = text::trim(raw), out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < t.size() && count < limit;) {
        auto c = static_cast<unsigned char>(t[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        std::string_view scalar(t.data() + i, std::min(len, t.size() - i));
        // C0 controls, DEL, and the C1 controls U+0080..U+009F (encoded C2 80..C2 9F).
        bool control = c < 0x20 || c == 0x7F ||
                       (len == 2 && c == 0xC2 && static_cast<unsigned char>(t[i + 1]) <= 0x9F);
        i += scalar.size();
        // A direction control would make a name read backwards ("exe.txt" shown as "txt.exe").
        if (bidi_control(scalar))
            continue;
        out += control ? std::string_view(" ") : scalar;
        ++count;
    }
    return text::trim(out);
}

std::optional<std::vector<std::string>> capabilities() {
    return platform::notification_capabilities(kCapabilitiesTimeoutMs);
}

std::string body_for(const std::optional<std::vector<std::string>>& capabilities,
                     std::string_view body) {
    // A daemon that does not say is taken to read markup: an escaped body shown as written is
    // the lesser harm than a body of the service's text read as markup.
    const bool markup = !capabilities || std::find(capabilities->begin(), capabilities->end(),
                                                   "body-markup") != capabilities->end();
    return markup ? escape_markup(body) : std::string(body);
}

std::string without_error_name(std::string_view said) {
    // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name … was not provided"
    constexpr std::string_view kPrefix = "GDBus.Error:";
    if (said.starts_with(kPrefix)) {
        auto end = said.find(": ");
        if (end != std::string_view::npos && end + 2 < said.size())
            return std::string(said.substr(end + 2));
    }
    return std::string(said);
}

Status display(const std::string& title, const std::string& body) {
    // The notice is the app's own: its name and icon, not notify-send's.
    const auto icon = window::brand_icon_file();
    const auto offered = capabilities();
    // A daemon that takes actions gets the notice directly, so that a click on it can open the
    // window: notify-send would have to stay and wait for the click.
    if (offered && std::find(offered->begin(), offered->end(), "actions") != offered->end())
        return platform::notify_over_bus(
            {product::current(), icon ? icon->string() : "", title, body_for(offered, body)},
            kCapabilitiesTimeoutMs);
    // An argument vector, never a shell; "--" so a title cannot be read as an option.
    std::vector<std::string> argv{"notify-send", "--app-name=" + product::current()};
    if (icon)
        argv.push_back("--icon=" + icon->string());
    argv.insert(argv.end(), {"--", title, body_for(offered, body)});
    auto run = platform::run_bounded(argv, kNotifySendPatience);
    if (run.error != 0)
        return fail(std::error_code(run.error, std::generic_category()).message());
    if (auto why = child_outcome::failure(run, "notify-send"))
        return fail(without_error_name(*why));
    return {};
}

}  // namespace harbex_desktop::os_notice
