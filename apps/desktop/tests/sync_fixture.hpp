/*
 * Builds a signed-in shell state whose API origin is a local HTTP server, and helpers that shape
 * the JSON that server replies with. A test nests them, as in ok(page(items)), and matches
 * requests against the path from children. The fixture's members are ready before SetUp runs.
 * SetUp then swaps the process-wide gate, notice, hooks and sleeper for test ones, and TearDown
 * puts the sleeper back and clears the rest, so the next test starts clear of them.
 */
#pragma once
// Shared set-up of the sync suites: a shell state pointed at a loopback fixture, a private data
// folder and home, fresh process-wide sync state, and a record of the notifications raised.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/http_client.hpp"
#include "core/session.hpp"
#include "core/state.hpp"
#include "support/env.hpp"
#include "support/http_fixture.hpp"
#include "sync/mount.hpp"
#include "sync/sync_drive.hpp"
#include "sync/sync_gate.hpp"

namespace sync_test {

using namespace harbex_desktop;
using harbex_sync_root::CloudItem;
using harbex_test::Reply;

inline constexpr const char* kBundle = "cn.morvale.harbex.desktop.sync-test";

inline std::shared_ptr<state::ShellState> make_state(const std::string& origin,
                                                     std::optional<session::Tokens> tokens) {
    config::Config c;
    c.api_origin = origin;
    c.bundle_id = kBundle;
    auto client = http::Client::create({});
    // Throws because a function that returns a value cannot use the ASSERT macros.
    if (!client)
        throw std::runtime_error(client.error());
    return std::make_shared<state::ShellState>(c, *client, std::move(tokens), "HarbexSyncTest/1.0",
                                               "dv_synctest01", "Desktop", std::nullopt);
}

// The notifications the sync drive raised, through the hooks the shell installs at start-up.
struct Raised {
    std::mutex mutex;
    std::vector<std::string> texts;
    int releases = 0;
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        // Copies out and empties under one lock, so each text is handed over once; releases keeps
        // counting across calls.
        return std::exchange(texts, {});
    }
};

// An envelope reply.
inline Reply ok(const std::string& data_json) {
    // Splices data_json in unquoted, so it must already be valid JSON: ok("null") sends
    // {"code":0,"message":"","data":null}.
    return Reply::json(200, R"({"code":0,"message":"","data":)" + data_json + "}");
}

inline std::string page(const std::vector<CloudItem>& items, bool more = false) {
    // Starts as an explicit array, because a default json value is null and an empty page would
    // then carry "list":null instead of [].
    nlohmann::json list = nlohmann::json::array();
    for (const auto& i : items)
        list.push_back(
            {{"id", i.id}, {"name", i.name}, {"node_type", i.directory ? 1 : 2}, {"size", i.size}});
    return nlohmann::json{{"list", list}, {"has_more", more}}.dump();
}

inline std::string children(const std::string& id) {
    return "/harbex/api/v1/nodes/" + id + "/children";
}

class DriveTest : public ::testing::Test {
  protected:
    // Declaration order matters: state reads server.url(), and the environment overrides read dir.
    harbex_test::HttpFixture server;
    harbex_test::TempDir dir;
    harbex_test::ScopedEnv data{"HARBEX_DATA_DIR", (dir / "data").string()};
    harbex_test::ScopedEnv local{"LOCALAPPDATA", std::nullopt};
    harbex_test::ScopedEnv profile{"USERPROFILE", std::nullopt};
    harbex_test::ScopedEnv home{"HOME", dir.path().string()};
    std::shared_ptr<state::ShellState> state =
        make_state(server.url(), session::Tokens{"A1", "R1"});
    std::shared_ptr<Raised> raised = std::make_shared<Raised>();
    std::vector<std::chrono::milliseconds> pauses;
    sync_drive::Sleeper previous_sleeper;

    void SetUp() override {
        sync_gate::GATE.with([](sync_gate::Gate& g) { g = sync_gate::Gate{}; });
        sync_drive::clear_listing_note();
        mount::set_notice("");
        // The hooks hold their own shared_ptr, so the record outlives the fixture if a hook is
        // still held elsewhere.
        auto r = raised;
        mount::set_notice_hooks({[r](const std::string& text) {
                                     std::lock_guard lock(r->mutex);
                                     r->texts.push_back(text);
                                 },
                                 [r] {
                                     std::lock_guard lock(r->mutex);
                                     ++r->releases;
                                 }});
        // Records each requested wait in pauses instead of sleeping.
        previous_sleeper =
            sync_drive::set_sleeper([this](std::chrono::milliseconds w) { pauses.push_back(w); });
    }
    void TearDown() override {
        // The test sleeper captures this, so it must be replaced before the fixture is destroyed.
        sync_drive::set_sleeper(previous_sleeper);
        mount::set_notice_hooks({});
        mount::set_notice("");
        sync_gate::GATE.with([](sync_gate::Gate& g) { g = sync_gate::Gate{}; });
    }

    // A URL where nothing listens.
    static std::string closed_origin() {
        harbex_test::HttpFixture gone;
        // The returned string is built before gone is destroyed at the end of the call.
        return gone.url();
    }
};

}  // namespace sync_test
