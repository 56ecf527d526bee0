// System notifications: what is announced, how texts are cleaned, and the real child process.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "core/credential_store.hpp"
#include "core/http_client.hpp"
#include "core/product.hpp"
#include "core/session.hpp"
#include "core/upstream.hpp"
#include "platform/sys/notifications.hpp"
#include "shell/brand_icon.hpp"
#include "shell/os_notice.hpp"
#include "support/bus_service.hpp"
#include "support/env.hpp"
#include "support/fake_cloud.hpp"

using namespace harbex_desktop::os_notice;
using harbex_test::ScopedEnv;
using harbex_test::TempDir;

namespace {

// A notify-send stand-in that appends its arguments from "--" on, one per line, then a
// separator; the options before "--" go to a log of their own.
struct FakeNotifySend {
    // Declared before `path`, so on destruction the PATH override goes first and the directory
    // holding the script goes last.
    TempDir dir;
    // Optional because the override must wait until the script is written and marked executable;
    // the constructor body fills it in as its last step.
    std::optional<ScopedEnv> path;
    explicit FakeNotifySend(int exit_code = 0) {
        // Both paths are pasted into the script text, so the child process needs nothing from its
        // environment to find its logs.
        const std::string log = (dir / "log").string(), options = (dir / "options").string();
        // The first loop shifts the options away and stops at "--" without consuming it, so every
        // recorded notice starts with that marker. A call with title `t` and body `b` leaves
        // "--\nt\nb\n---\n" in the log, the form the tests compare against. The chosen exit code
        // comes last, after the notice has been recorded.
        harbex_test::write_file(
            dir / "notify-send",
            "#!/bin/sh\nwhile [ $# -gt 0 ] && [ \"$1\" != -- ]; do printf '%s\\n' "
            "\"$1\" >> \"" +
                options +
                "\"; shift; done\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                log + "\"\necho --- >> \"" + log + "\"\nexit " + std::to_string(exit_code) + "\n");
        ::chmod((dir / "notify-send").c_str(), 0755);
        // The temporary directory comes first, so this script is found ahead of a real notify-send
        // in the system directories.
        path.emplace("PATH", dir.path().string() + ":/usr/bin:/bin");
    }
    std::string log() const { return harbex_test::read_file(dir / "log"); }
    std::string options() const { return harbex_test::read_file(dir / "options"); }
    // Waits (bounded) until `n` notifications were recorded.
    std::string wait_for(std::size_t n) const {
        // Notices can reach the script after the call that raised them has returned, so the log is
        // polled. On timeout the last text read is still returned, and the caller's own
        // expectations then fail with that text at hand.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string text;
        while (std::chrono::steady_clock::now() < deadline) {
            text = log();
            std::size_t count = 0;
            // Counts finished entries by their closing separator, which the script writes last, so
            // a half-written notice is not counted. The step of 4 is the length of "---\n"; the
            // opening "--\n" is too short to match.
            for (std::size_t at = 0; (at = text.find("---\n", at)) != std::string::npos; at += 4)
                ++count;
            if (count >= n)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }
};

// Title and content may be left out where only the id matters, as when a share is already known or
// several are summed up in one alert.
ShareNote note(std::string id, std::string title = "", std::string content = "") {
    return ShareNote{std::move(id), std::move(title), std::move(content)};
}

}  // namespace

TEST(Notices, SharesAnnouncedOnlyOncePrimedAndWanted) {
    // One set runs through the whole test, so the calls depend on their order: each sees the ids
    // recorded by those before it. The second argument tells whether an earlier poll has primed
    // the set, the last whether the user wants announcements.
    std::set<std::string> known;
    EXPECT_TRUE(take_shares(known, false, {note("1", "A", "B")}, true).empty());  // first poll
    // Share 1 was recorded by the unprimed call although nothing was announced, so only share 2
    // counts as new here.
    auto one = take_shares(known, true, {note("1"), note("2", "A", "B")}, true);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].key, "share:2");
    EXPECT_EQ(one[0].title, "新分享");
    EXPECT_EQ(one[0].body, "A：B");

    // Several new shares become a single alert that carries the key of the first and a count as
    // its body. Both ids are recorded all the same, which is why repeating the call yields
    // nothing.
    auto two = take_shares(known, true, {note("3"), note("4")}, true);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].key, "share:3");
    EXPECT_EQ(two[0].body, "收到 2 条新分享");
    EXPECT_TRUE(take_shares(known, true, {note("3"), note("4")}, true).empty());

    EXPECT_TRUE(take_shares(known, true, {note("5", "x")}, false).empty());  // preference off
    EXPECT_TRUE(take_shares(known, true, {note("5", "x")}, true).empty());   // recorded meanwhile
}

TEST(Notices, ShareBodies) {
    // Each row is title, content and expected body. Parts are trimmed first; two different parts
    // are joined with a full-width colon, equal ones are said once, a blank one is left out, and
    // two blank ones give a fixed sentence.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"A", "B", "A：B"},
        {"A", "A", "A"},
        {" A ", "", "A"},
        {"", "B", "B"},
        {" ", "", "收到新的分享"}};
    for (const auto& [title, content, body] : cases) {
        // A new set for each row keeps the id `n` unknown every time; otherwise only the first row
        // would produce an alert.
        std::set<std::string> known{"share:seed"};
        auto alerts = take_shares(known, true, {note("n", title, content)}, true);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].body, body);
    }
}

TEST(Notices, ShareItemFilter) {
    using nlohmann::json;
    EXPECT_TRUE(shares_from(json{{"type", "share.inbox"}, {"id", "s1"}, {"title", "t"}}));
    // The id becomes part of the key that prevents repeats, so an item whose id is a number or
    // only blanks is rejected as a whole.
    EXPECT_FALSE(shares_from(json{{"type", "share.inbox"}, {"id", 12}}));
    EXPECT_FALSE(shares_from(json{{"type", "share.inbox"}, {"id", "  "}}));
    EXPECT_FALSE(shares_from(json{{"type", "comment"}, {"id", "s1"}}));
    // A title of the wrong type does not cost the share: it is read as empty and the content is
    // kept.
    auto n =
        shares_from(json{{"type", "share.inbox"}, {"id", "s1"}, {"title", 5}, {"content", "c"}});
    ASSERT_TRUE(n);
    EXPECT_EQ(n->title, "");
    EXPECT_EQ(n->content, "c");
}

TEST(Notices, CleanText) {
    // U+0085 is a control character outside ASCII that means "next line"; like the newline and the
    // tab it turns into a space, and spaces at both ends are trimmed.
    EXPECT_EQ(clean_text("  a\nb\tc\u0085d  ", 80), "a b c d");
    EXPECT_EQ(clean_text(std::string(100, 'x'), 80), std::string(80, 'x'));
    EXPECT_EQ(clean_text("\n\t \x01", 80), "");
    // The limit counts characters, not bytes. Each of these takes 3 bytes in UTF-8, so cutting 40
    // of them to 32 must leave 96 bytes, with no character split.
    std::string wide;
    for (int i = 0; i < 40; ++i)
        wide += "云";
    EXPECT_EQ(clean_text(wide, 32).size(), 32u * 3);
    // Direction controls are dropped, so a name reads as it is: the last one kept is an ordinary
    // character, and the limit counts what remains.
    for (const char* control : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066",
                                "\u2067", "\u2068", "\u2069", "\u200E", "\u200F", "\u061C"})
        EXPECT_EQ(clean_text(std::string("报告") + control + "txt.exe", 80), "报告txt.exe")
            << control;
    // If the dropped controls used up the limit, the first three characters would leave only "ab";
    // counting after the removal gives "abc".
    EXPECT_EQ(clean_text("\u202Eab\u202Ecd", 3), "abc");
    // These four lie directly beside the dropped ranges, such as U+2065 before U+2066 and U+202F
    // after U+202E, and must stay. They catch a range that is one code point too wide.
    EXPECT_EQ(clean_text("\u2065\u2029\u202F\u200D", 80), "\u2065\u2029\u202F\u200D");
}

TEST(Notices, DisplayPassesTextsAsArguments) {
    FakeNotifySend fake;
    // The title looks like an option and the body holds quotes, a backslash and a command
    // substitution. They arrive unchanged because each text is one argument after "--" and no
    // shell reads it. The body has no character that markup escaping would alter, so the log can
    // be compared exactly.
    ASSERT_TRUE(display("-t \"x\"", "a \\ \"b\" $(id)").ok());
    EXPECT_EQ(fake.log(), "--\n-t \"x\"\na \\ \"b\" $(id)\n---\n");
}

TEST(Notices, DisplayCarriesTheAppsNameAndIcon) {
    TempDir data;
    // The icon is written below the data directory, so the test points that at a directory of its
    // own and can predict the path in the options.
    ScopedEnv data_dir("HARBEX_DATA_DIR", data.path().string());
    FakeNotifySend fake;
    ASSERT_TRUE(display("t", "b").ok());
    const auto icon = data / "app-icon.png";
    EXPECT_EQ(fake.options(), "--app-name=" + harbex_desktop::product::current() +
                                  "\n--icon=" + icon.string() + "\n");
    // The options only name a path, so the file is compared too: display() must have written the
    // complete image there.
    const auto png = harbex_desktop::window::brand_icon_png();
    EXPECT_EQ(harbex_test::read_file(icon), std::string(png.begin(), png.end()));
}

// A notification daemon that answers only GetCapabilities, with the given list.
struct FakeDaemon {
    // Must stay above `service`: the handler reads this list through `this`, and members are built
    // in order and destroyed in reverse, so the list exists for as long as the service does.
    std::vector<std::string> offered;
    harbex_test::BusService service{
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "</interface></node>",
        [this](const std::string&, GVariant*) -> GVariant* {
            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
            for (const auto& c : offered)
                g_variant_builder_add(&list, "s", c.c_str());
            // A D-Bus reply is a tuple of its results, hence the parentheses around the array.
            // g_variant_new also ends the builder, so it needs no clearing.
            return g_variant_new("(as)", &list);
        }};
    explicit FakeDaemon(std::vector<std::string> caps) : offered(std::move(caps)) {}
};

TEST(Notices, AFailureIsSaidInOneText) {
    struct Case {
        std::string script;
        std::string expected;
    };
    // The rows go from most to least informative: a D-Bus error loses its prefix and error name,
    // other stderr text is used as it is, silence falls back to the exit status, and a child
    // killed by a signal has no status to give.
    for (const auto& c : std::vector<Case>{
             {"echo 'GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: no daemon' >&2\nexit 1",
              "no daemon"},
             {"echo 'Cannot connect to the notification server' >&2\nexit 1",
              "Cannot connect to the notification server"},
             {"exit 1", "notify-send 退出状态 1"},
             {"kill -9 $$", "notify-send 异常结束"},
         }) {
        TempDir dir;
        harbex_test::write_file(dir / "notify-send", "#!/bin/sh\n" + c.script + "\n");
        ::chmod((dir / "notify-send").c_str(), 0755);
        ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
        auto failed = display("t", "b");
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), c.expected);
        // Capturing starts only after the direct display() call, which hands its error back as a
        // result. The compared text is therefore what show_now() prints for the same failure,
        // exactly one line.
        testing::internal::CaptureStderr();
        show_now("t", "b");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "系统通知没有发出：" + c.expected + "\n");
    }
}

TEST(Notices, ANotifySendThatCannotStartFailsWithTheSystemsText) {
    TempDir empty;
    // No system directories are added this time, so the lookup of notify-send finds nothing and
    // ends in ENOENT.
    ScopedEnv path("PATH", empty.path().string());
    auto failed = display("t", "b");
    ASSERT_FALSE(failed.ok());
    // The expected text is taken from the system rather than written out, since its wording
    // depends on the platform.
    EXPECT_EQ(failed.error(), std::error_code(ENOENT, std::generic_category()).message());
}

TEST(Notices, BodiesAreEscapedOnlyForADaemonThatReadsMarkup) {
    const std::string body = "研发&设计 <组>";
    {
        // Each daemon lives in a block of its own, because both claim the same bus name and the
        // first must be gone before the second can own it.
        FakeDaemon plain({"body", "sound"});
        // Without ownership of the name, the capabilities could come from some other notification
        // service on the bus and the expectations below would mean nothing.
        ASSERT_TRUE(plain.service.owned());
        EXPECT_EQ(capabilities(), (std::vector<std::string>{"body", "sound"}));
        FakeNotifySend fake;
        ASSERT_TRUE(display("t", body).ok());
        EXPECT_EQ(fake.log(), "--\nt\n研发&设计 <组>\n---\n");
    }
    {
        // The only difference that matters is "body-markup": the same body that went through
        // untouched above now has & < > replaced by entities.
        FakeDaemon markup({"body", "body-markup"});
        ASSERT_TRUE(markup.service.owned());
        FakeNotifySend fake;
        ASSERT_TRUE(display("t", body).ok());
        EXPECT_EQ(fake.log(), "--\nt\n研发&amp;设计 &lt;组&gt;\n---\n");
    }
    // An unknown capability list counts as markup. Escaping then costs at most visible entities,
    // while plain text could be read as tags.
    EXPECT_EQ(body_for(std::nullopt, body),
              "研发&amp;设计 &lt;组&gt;");  // a daemon that does not say
}

// A daemon that takes actions: it records the one notice it gets and answers it with id 7.
struct ActionDaemon {
    // Guards `got`, which the bus handler writes and the test reads through notice(). Both stand
    // above `service` so that they outlive the handler.
    std::mutex mutex;
    std::vector<std::string> got;  // app, icon, title, body, actions
    harbex_test::BusService service{
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' "
        "direction='in'/><arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
        "</interface></node>",
        [this](const std::string& method, GVariant* p) -> GVariant* {
            if (method == "GetCapabilities") {
                // The array has no terminating null, so its length is passed explicitly; "@as"
                // then takes the finished array as it is.
                const gchar* caps[] = {"body", "actions"};
                return g_variant_new("(@as)", g_variant_new_strv(caps, 2));
            }
            const gchar *app, *icon, *title, *body;
            guint32 replaces = 0;
            gint32 timeout = 0;
            GVariantIter* actions = nullptr;
            GVariant* hints = nullptr;
            // The "&s" strings are borrowed from the call's parameters and are not freed, while
            // the iterator for the actions and the reference to the hints belong to this handler
            // and are released below.
            g_variant_get(p, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &title, &body,
                          &actions, &hints, &timeout);
            std::string listed;
            const gchar* action = nullptr;
            // Actions arrive as a flat list alternating key and label, so one action `default`
            // labelled 打开 is recorded as "default;打开;".
            while (g_variant_iter_next(actions, "&s", &action))
                listed += std::string(action) + ";";
            g_variant_iter_free(actions);
            g_variant_unref(hints);
            std::lock_guard lock(mutex);
            // Assigning to std::string copies the borrowed texts, so they stay valid after the
            // call's parameters are gone.
            got = {app, icon, title, body, listed};
            // The id the signals further down refer to: a click counts only if it names 7.
            return g_variant_new("(u)", 7u);
        }};
    std::vector<std::string> notice() {
        std::lock_guard lock(mutex);
        return got;
    }
};

TEST(Notices, ADaemonThatTakesActionsGetsTheNoticeAndAClickOnItOpens) {
    TempDir data;
    ScopedEnv data_dir("HARBEX_DATA_DIR", data.path().string());
    ActionDaemon daemon;
    ASSERT_TRUE(daemon.service.owned());
    std::atomic<int> clicks{0};
    harbex_desktop::platform::on_notice_clicked([&] { ++clicks; });  // on this thread's loop
    // Shadows the real program and would record a fallback, so its empty log shows that the notice
    // went straight to the daemon.
    FakeNotifySend unused;
    ASSERT_TRUE(display("新分享", "a <b>").ok());
    // The body keeps its angle brackets because this daemon does not list "body-markup".
    EXPECT_EQ(daemon.notice(), (std::vector<std::string>{harbex_desktop::product::current(),
                                                         (data / "app-icon.png").string(), "新分享",
                                                         "a <b>", "default;打开;"}));
    EXPECT_EQ(unused.log(), "");  // not through notify-send
    // Only the default action of the shell's own notice counts; signals from one sender come in
    // order, so once the click is seen the two before it have been passed over.
    // The daemon's side: a connection of its own.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // The address is opened directly because g_bus_get_sync would return the connection shared by
    // the whole process. The message bus flag makes GLib introduce itself to the bus, without
    // which no signal would be passed on.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    ASSERT_TRUE(bus);
    // The first signal has a foreign id, the second a foreign action; only the third matches in
    // both.
    for (auto [id, action] :
         std::vector<std::pair<guint32, const char*>>{{8, "default"}, {7, "other"}, {7, "default"}})
        g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "ActionInvoked",
                                      g_variant_new("(us)", id, action), nullptr);
    // Emitting only queues the signals; the flush sends them out before the wait begins.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The click handler runs from this thread's main loop, so the test has to turn it. The
    // iteration does not block, otherwise a signal that never comes would keep the deadline from
    // being checked.
    while (clicks.load() == 0 && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE), std::this_thread::yield();
    EXPECT_EQ(clicks.load(), 1);
    g_object_unref(bus);
}

TEST(Notices, BodiesReachTheServerAsTextNotMarkup) {
    FakeNotifySend fake;
    // The title passes unchanged, only the body is escaped. An entity already in the text gets no
    // special treatment: "&amp;" becomes "&amp;amp;", so the reader sees what was typed.
    ASSERT_TRUE(display("<b>A & B</b>", "<a href=\"http://x/\">看 &amp; <img src=x></a>").ok());
    EXPECT_EQ(fake.log(),
              "--\n<b>A & B</b>\n&lt;a href=\"http://x/\"&gt;看 &amp;amp; &lt;img "
              "src=x&gt;&lt;/a&gt;\n---\n");
    EXPECT_EQ(escape_markup("a<b>&c"), "a&lt;b&gt;&amp;c");
    EXPECT_EQ(escape_markup("plain 文本"), "plain 文本");
}

// A flood of notices against one worker: a few wait, the rest is dropped and counted, and a
// notice that waited too long is dropped instead of shown late.
TEST(Notices, OneWorkerWithABoundedQueue) {
    using Clock = NoticeQueue::Clock;
    // Guards everything the worker's callbacks share with the test except the atomic clock. All of
    // it is declared before the queue and so outlives it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> shown;
    std::set<std::thread::id> threads;
    // While this is true the show callback does not return, which stands for a notice that stays
    // on screen and keeps the worker busy.
    bool hold = true;
    std::vector<std::uint64_t> reports;
    // The queue's clock is a plain counter that only the test moves, so waiting times are exact
    // and no real seconds pass.
    std::atomic<Clock::rep> now{0};
    NoticeQueue queue(
        [&](const std::string& title, const std::string& body) {
            std::unique_lock lock(mutex);
            shown.push_back(title + ":" + body);
            threads.insert(std::this_thread::get_id());
            changed.notify_all();
            // The wait gives up the mutex while it blocks, so the test can inspect `shown` and
            // change `hold` in the meantime.
            changed.wait(lock, [&] { return !hold; });
        },
        [&](std::uint64_t count) {
            std::lock_guard lock(mutex);
            reports.push_back(count);
        },
        3, std::chrono::seconds(10),
        [&] { return Clock::time_point(Clock::duration(now.load())); });

    EXPECT_TRUE(queue.offer("t", "0"));
    {
        std::unique_lock lock(mutex);  // the first is on screen, held there
        // Needed before the flood: until the worker has picked up the first notice, it would still
        // fill one of the three waiting places and only two more would be taken.
        changed.wait(lock, [&] { return shown.size() == 1; });
    }
    int taken = 0;
    for (int i = 1; i <= 1000; ++i)
        taken += queue.offer("t", std::to_string(i)) ? 1 : 0;
    // The notice on screen does not count against the limit of 3, so of 1000 offers three are
    // taken and 997 refused.
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(queue.dropped(), 997u);

    // The three waiting are shown when the screen frees up in time.
    {
        std::lock_guard lock(mutex);
        hold = false;
    }
    changed.notify_all();
    queue.wait_idle();
    EXPECT_EQ(shown, (std::vector<std::string>{"t:0", "t:1", "t:2", "t:3"}));
    // The loss is reported as one sum, not once per refused notice.
    EXPECT_EQ(reports, (std::vector<std::uint64_t>{997}));

    // Held again: what waits longer than ten seconds behind it is dropped, not shown late.
    {
        std::lock_guard lock(mutex);
        hold = true;
    }
    EXPECT_TRUE(queue.offer("t", "slow"));
    {
        std::unique_lock lock(mutex);
        // "slow" is the fifth text shown. Once it is held, whatever is offered next has to wait
        // behind it.
        changed.wait(lock, [&] { return shown.size() == 5; });
    }
    EXPECT_TRUE(queue.offer("t", "late"));
    // "late" was queued before the jump and is now 11 seconds old, over the limit of 10; "fresh"
    // is queued after it with age zero and survives.
    now += std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(11)).count();
    EXPECT_TRUE(queue.offer("t", "fresh"));
    {
        std::lock_guard lock(mutex);
        hold = false;
    }
    changed.notify_all();
    queue.wait_idle();
    EXPECT_EQ(shown.back(), "t:fresh");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "t:late"), 0);
    EXPECT_EQ(queue.dropped(), 998u);
    // dropped() keeps the running total of 998, while each report covers only the losses since the
    // one before: 997, then 1.
    EXPECT_EQ(reports, (std::vector<std::uint64_t>{997, 1}));
    EXPECT_EQ(threads.size(), 1u);
}

TEST(Notices, SyncFailuresShownOncePerTextUntilReleased) {
    FakeNotifySend fake;
    ScopedEnv data("HARBEX_DATA_DIR", fake.dir.path().string());
    sync_failed("同步已暂停");  // paused texts never raise anything
    sync_failed("  列表失败：无法连接\n云端 ");
    sync_failed("列表失败：无法连接 云端");  // the same text once cleaned
    // Raised last as an end marker: the test relies on notices arriving in order, so a wrongly
    // shown or repeated text would stand ahead of it in the log.
    sync_failed("sentinel one");
    auto count = [](const std::string& log, const std::string& entry) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = log.find(entry, at)) != std::string::npos;
             at += entry.size())
            ++n;
        return n;
    };
    // The entry is matched with both its markers, so a body that is longer or cleaned differently
    // would not count.
    const std::string failure = "--\n汀岚云盘\n列表失败：无法连接 云端\n---\n";
    std::string log = fake.wait_for(2);
    EXPECT_EQ(count(log, failure), 1u) << log;
    EXPECT_EQ(count(log, "--\n汀岚云盘\nsentinel one\n---\n"), 1u) << log;
    EXPECT_EQ(log.find("已暂停"), std::string::npos);

    // Forgets which sync texts were shown, so the same failure may appear a second time; it is the
    // third entry overall.
    release_sync_keys();
    sync_failed("列表失败：无法连接 云端");
    EXPECT_EQ(count(fake.wait_for(3), failure), 2u);
}

// ---- The share poller against the fake cloud service ----

namespace {

// One fake cloud for the suite: its ids only grow, so no "share:" key of one test is already in
// the process-wide record of shown notices when another test runs. Each test signs in as an
// account of its own, with the session kept in memory.
class SharePoller : public ::testing::Test {
  protected:
    static inline std::unique_ptr<harbex_test::FakeCloud> cloud;
    static inline int accounts = 0;
    static void SetUpTestSuite() { cloud = std::make_unique<harbex_test::FakeCloud>(); }
    static void TearDownTestSuite() { cloud.reset(); }

    // Stands before `data`, whose value is a path inside this object's directory.
    FakeNotifySend notify_send;
    ScopedEnv data{"HARBEX_DATA_DIR", (notify_send.dir / "data").string()};
    // The number grows with each fixture object, and GoogleTest builds a new one per test, so no
    // two tests share an account or its unread shares.
    std::string email = "poller" + std::to_string(++accounts) + "@harbex.test";
    std::shared_ptr<harbex_desktop::state::ShellState> state;
    Poller poller;

    void SetUp() override {
        // The store is replaced before sign_in(), so that the session created there already goes
        // to memory.
        harbex_desktop::session::set_store(
            std::make_shared<harbex_desktop::session::MemoryCredentialStore>());
        // The account has to exist on the fake cloud before sign_in() can use it.
        cloud->control("POST", "/__fake/users",
                       nlohmann::json{{"email", email}, {"password", "poller2024"}}.dump());
        harbex_desktop::config::Config c;
        c.api_origin = cloud->origin();
        c.bundle_id = "cn.morvale.harbex.desktop.notice-test";
        state = std::make_shared<harbex_desktop::state::ShellState>(
            c, *harbex_desktop::http::Client::create({}), std::nullopt, "HarbexNoticeTest/1.0",
            "dv_notice0001", "Desktop", std::nullopt);
        sign_in();
        poller.state = state;
    }
    void TearDown() override { harbex_desktop::session::set_store(nullptr); }

    // Also called in mid-test to log the same account in again. It returns nothing because
    // ASSERT_TRUE needs a void function.
    void sign_in() {
        auto in = harbex_desktop::upstream::login(*state, email, "poller2024");
        ASSERT_TRUE(in.ok()) << in.error();
    }
    // A notification for the signed-in account; answers its id.
    std::string notify(const std::string& type, const std::string& title = "",
                       const std::string& content = "") {
        // Addressed by email, not by session, so a share can also arrive while the account is
        // signed out. A reply without data.id throws and fails the test.
        auto made = nlohmann::json::parse(cloud->control(
            "POST", "/__fake/notify",
            nlohmann::json{{"email", email}, {"type", type}, {"title", title}, {"content", content}}
                .dump()));
        return made.at("data").at("id").get<std::string>();
    }
    std::string share(const std::string& title = "", const std::string& content = "") {
        return notify("share.inbox", title, content);
    }
    // Goes through the ordinary preferences route with the user's access token, so the account
    // must be signed in at that moment.
    void set_notify_share(bool on) {
        cloud->control("PATCH", "/harbex/api/v1/me/preferences",
                       nlohmann::json{{"notify_share", on}}.dump(), state->vault.access().value());
    }
};

}  // namespace

TEST_F(SharePoller, FirstPollRecordsThenOneOrSeveralNewSharesAnnounceOnce) {
    share("之前的分享", "登录前就在");
    EXPECT_TRUE(poll_once(poller).empty());  // the first poll after login only records
    EXPECT_TRUE(poller.primed);

    std::string one = share("周报", "请查收");
    auto alerts = poll_once(poller);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].key, "share:" + one);
    EXPECT_EQ(alerts[0].title, "新分享");
    EXPECT_EQ(alerts[0].body, "周报：请查收");
    EXPECT_TRUE(poll_once(poller).empty());  // still unread, but announced already

    // Another type of notification arriving along with the shares must not raise the count: the
    // alert below says 2, not 3.
    notify("comment.new", "评论", "不是分享");
    std::string a = share("甲"), b = share("乙");
    alerts = poll_once(poller);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].body, "收到 2 条新分享");
    // The order in which the service lists the two shares is left open, so either may lend its key
    // to the joint alert.
    EXPECT_TRUE(alerts[0].key == "share:" + a || alerts[0].key == "share:" + b) << alerts[0].key;
    EXPECT_TRUE(poll_once(poller).empty());

    // Both reached the screen through notify-send, each once.
    std::string log = notify_send.wait_for(2);
    EXPECT_NE(log.find("--\n新分享\n周报：请查收\n---\n"), std::string::npos) << log;
    EXPECT_NE(log.find("--\n新分享\n收到 2 条新分享\n---\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("之前的分享"), std::string::npos) << log;
}

TEST_F(SharePoller, PreferenceOffRecordsWithoutAnnouncing) {
    // Primes the poller; without this the next poll would stay silent merely for being the first,
    // whatever the preference says.
    poll_once(poller);
    set_notify_share(false);
    share("关掉时来的");
    EXPECT_TRUE(poll_once(poller).empty());
    set_notify_share(true);
    EXPECT_TRUE(poll_once(poller).empty());  // recorded while off: never announced
    share("打开后来的");
    // Had the share from the time of the off setting not been recorded, the body would be a count
    // of two instead of this single title.
    auto alerts = poll_once(poller);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].body, "打开后来的");
}

TEST_F(SharePoller, NoSessionOrAFailedPollStartsOverWithoutAnnouncing) {
    share("甲");
    poll_once(poller);
    ASSERT_TRUE(poller.primed);

    // Signed out: everything is forgotten; the first poll of the next login records only.
    state->clear_tokens();
    EXPECT_TRUE(poll_once(poller).empty());
    EXPECT_FALSE(poller.primed);
    EXPECT_TRUE(poller.known.empty());
    share("登出时来的");
    sign_in();
    EXPECT_TRUE(poll_once(poller).empty());
    // The share announced to nobody before logout and the one that came while signed out are both
    // recorded anew, since both are still unread.
    EXPECT_EQ(poller.known.size(), 2u);

    // A failed read ends the poll without priming a fresh poller.
    Poller fresh{state, {}, false};
    // Only the next read of the notifications fails, so the poll after it succeeds without further
    // setup.
    cloud->control("POST", "/__fake/fail",
                   R"({"route":"/harbex/api/v1/notifications","times":1,"status":500})");
    EXPECT_TRUE(poll_once(fresh).empty());
    EXPECT_FALSE(fresh.primed);
    EXPECT_TRUE(fresh.known.empty());
    // Comes before any successful poll, so it belongs to the starting stock even though the poller
    // has already run once.
    share("失败后来的");
    EXPECT_TRUE(poll_once(fresh).empty());  // the first successful poll still only records
    EXPECT_TRUE(fresh.primed);
}

TEST_F(SharePoller, ScreenTextsAreCleanedAndCut) {
    poll_once(poller);
    std::string content;
    // Together with the title, 130 characters go well past the limit of 120 for a body.
    for (int i = 0; i < 130; ++i)
        content += "长";
    share(" 第一行\n第二行\t", content);
    auto alerts = poll_once(poller);
    ASSERT_EQ(alerts.size(), 1u);
    // The body is cut to 120 characters only on screen, line breaks and tabs become spaces.
    std::string shown = "第一行 第二行：";
    // The cleaned title with its colon has 8 characters, which leaves 112 of the 120 for the
    // content.
    for (int i = 0; i < 112; ++i)
        shown += "长";
    std::string log = notify_send.wait_for(1);
    EXPECT_NE(log.find("--\n新分享\n" + shown + "\n---\n"), std::string::npos) << log;

    // A sync failure of 100 characters is cut to 80 for its key and its body.
    sync_failed(std::string(100, 'z'));
    sync_failed(std::string(90, 'z'));  // the same key once cut: not shown again
    // A title is cut to 32; an alert whose title cleans to nothing keeps its key but shows nothing.
    show_once(Alert{"test:long-title", std::string(40, 'T'), "正文"});
    // The blank title still uses up the key, so the next alert is suppressed although its own
    // title is fine.
    show_once(Alert{"test:blank-title", "\n\t", "不显示"});
    show_once(Alert{"test:blank-title", "标题", "也不显示"});
    sync_failed("最后一条");
    // Four entries are due: the share, the cut failure, the long title and the end marker. Both
    // alerts that must stay hidden contain 显示, so one search covers them.
    log = notify_send.wait_for(4);
    EXPECT_NE(log.find("--\n" + std::string(32, 'T') + "\n正文\n---\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("显示"), std::string::npos) << log;
    const std::string cut = "--\n汀岚云盘\n" + std::string(80, 'z') + "\n---\n";
    auto first = log.find(cut);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(cut, first + 1), std::string::npos) << log;
    EXPECT_EQ(log.find(std::string(81, 'z')), std::string::npos);
}
