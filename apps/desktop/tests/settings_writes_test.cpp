// The settings commands write their files off the dispatching (the window's) thread, and a burst
// of changes ends as the last call said.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/drive_namespace.hpp"
#include "core/product.hpp"
#include "core/state.hpp"
#include "shell/app_context.hpp"
#include "shell/commands.hpp"
#include "support/env.hpp"
#include "update/tenant.hpp"

using namespace harbex_desktop;
using commands::Caller;
using commands::json;
using harbex_test::ScopedEnv;
using harbex_test::TempDir;

namespace {

const Caller kPage{"main", "http://127.0.0.1:17321/harbex/", true};

// The context is a function-local static, so it is generated once per process, while each call
// builds a new handler and gives it a fresh ShellState through manage().
std::shared_ptr<commands::Dispatcher> dispatcher() {
    static const auto context = app_context::generate();
    EXPECT_TRUE(context) << (context ? "" : context.error());
    auto d = commands::handler(*context);
    EXPECT_TRUE(d) << (d ? "" : d.error());
    (*d)->manage(std::make_shared<state::ShellState>(config::Config::from_env(), nullptr,
                                                     std::nullopt, "UA", "dv_test", "Desktop",
                                                     std::nullopt));
    return *d;
}

// One row of the table: `args` builds the payload of call i, and `stored` reads the setting back
// for comparison with `last`.
struct Burst {
    std::string command;
    std::function<json(int)> args;
    std::function<std::string()> stored;  // the setting as its file holds it now
    std::string last;                     // what the last call of 1,000 leaves
};

}  // namespace

// For each command, queues 1,000 calls without waiting in between, then collects all the answers,
// and only then reads the stored setting.
TEST(SettingsWrites, ABurstRunsOffTheDispatchingThreadAndTheLastCallStays) {
    TempDir data;
    ScopedEnv env("HARBEX_DATA_DIR", data.path().string());
    ScopedEnv local("LOCALAPPDATA", std::nullopt);
    auto d = dispatcher();
    const std::vector<Burst> bursts = {
        {"shell_set_close_action",
         [](int i) {
             // i runs from 0 to 999, so the last call has 999 % 2 = 1 and sends "quit". Call 998
             // sends "minimize", so a swap of the last two writes would show.
             return json{{"action", i % 2 ? "quit" : "minimize"}};
         },
         [&] { return harbex_test::read_file(data / "close-action.txt"); }, "quit"},
        {"shell_set_explorer_shell",
         [](int i) {
             // Call 999 leaves the sidebar on and the menu off, which `stored` spells "sidebar";
             // call 998 would leave an empty string.
             return json{{"sidebar", i % 2 == 1}, {"drives", true}, {"menu", false}};
         },
         [] {
             auto s = drive_namespace::explorer_shell();
             return std::string(s.sidebar ? "sidebar" : "") + (s.menu ? " menu" : "");
         },
         "sidebar"},
        {"shell_remember_tenant",
         [](int i) {
             return json{{"tenantId", std::to_string(i)}};
         },
         [] { return update::remembered_tenant(); }, "999"},
        {"shell_set_product_name",
         [](int i) {
             return json{{"name", "云盘 " + std::to_string(i)}};
         },
         [] { return product::current(); }, "云盘 999"},
    };
    const auto dispatching = std::this_thread::get_id();
    for (const auto& burst : bursts) {
        std::atomic<int> on_dispatching_thread{0};
        std::vector<std::future<commands::Answer>> answers;
        for (int i = 0; i < 1000; ++i) {
            // Shared with the callback, so the promise outlives this turn of the loop until the
            // answer arrives.
            auto p = std::make_shared<std::promise<commands::Answer>>();
            answers.push_back(p->get_future());
            d->dispatch(kPage, burst.command, burst.args(i), [&, p](commands::Answer a) {
                // Counted before set_value(), so once a future is ready its callback has already
                // been counted.
                if (std::this_thread::get_id() == dispatching)
                    ++on_dispatching_thread;
                p->set_value(std::move(a));
            });
        }
        // get() blocks until that call is answered. A setting that was written answers with JSON
        // null.
        for (auto& a : answers) {
            auto got = a.get();
            ASSERT_TRUE(got) << burst.command << ": " << got.error();
            EXPECT_EQ(*got, nullptr);
        }
        EXPECT_EQ(on_dispatching_thread.load(), 0) << burst.command;
        EXPECT_EQ(burst.stored(), burst.last) << burst.command;
    }
}
