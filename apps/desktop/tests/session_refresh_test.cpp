// The refresh of an expired session, against a scripted service and the test session's real
// Secret Service: only the service's refusal of the refresh token ends the session; a service
// that cannot be reached or read fails that one request; and the new tokens are used at once,
// even while the keyring does not answer.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "core/session.hpp"
#include "core/upstream.hpp"
#include "support/gateway_fixture.hpp"
#include "support/http_fixture.hpp"

using namespace harbex_desktop;
using harbex_test::Fault;
using harbex_test::GatewayHarness;
using harbex_test::GatewaySetup;
using harbex_test::HttpFixture;
using harbex_test::ReceivedRequest;
using harbex_test::Reply;
using session::Tokens;

namespace {

const std::string kRefresh = "/harbex/api/v1/auth/refresh";
const std::string kThings = "/harbex/api/v1/things";
const std::string kNewPair =
    R"({"code":0,"message":"","data":{"access_token":"new","refresh_token":"r2"}})";

// The page's call: 200 with the new token, 401 with any other.
void script_things(HttpFixture& service) {
    service.on("GET", kThings, [](const ReceivedRequest& q) {
        if (q.header("authorization") == "Bearer new")
            return Reply::json(200, R"({"ok":1})");
        return Reply::json(401, R"({"code":401,"message":"expired"})");
    });
}

GatewaySetup against(const HttpFixture& service) {
    GatewaySetup s;
    s.api_origin = service.url();
    s.bundle_id = "cn.morvale.harbex.desktop.refresh-test";
    return s;
}

// The process that owns the Secret Service on this session bus.
pid_t secret_service_pid() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return 0;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return 0;
    }
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<pid_t>(pid);
}

// The keyring's daemon stopped for the scope: every call into it waits.
class FrozenKeyring {
  public:
    explicit FrozenKeyring(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
    ~FrozenKeyring() { thaw(); }
    void thaw() {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
        pid_ = 0;
    }

  private:
    pid_t pid_;
};

}  // namespace

TEST(SessionRefresh, OnlyTheServicesRefusalEndsTheSession) {
    struct Case {
        std::string name;
        Reply refresh;
        bool ended;
    };
    Reply cut = Reply::json(200, kNewPair);
    cut.fault = Fault::close_mid_body;
    cut.fault_offset = 10;
    const std::vector<Case> cases = {
        {"garbage 200", Reply::text(200, "not an envelope"), false},
        {"HTML 502",
         Reply::text(502, "<html><body>Bad gateway</body></html>", {{"Content-Type", "text/html"}}),
         false},
        {"cut body", cut, false},
        {"no reply", Reply::failing(Fault::reset_before_headers), false},
        {"503 envelope", Reply::json(503, R"({"code":503,"message":"busy"})"), false},
        {"no pair", Reply::json(200, R"({"code":0,"data":{}})"), false},
        {"429 too many", Reply::json(429, R"({"code":42900,"message":"请求过于频繁"})"), false},
        {"400 envelope", Reply::json(400, R"({"code":10401,"message":"参数错误"})"), false},
        {"403 forbidden", Reply::json(403, R"({"code":10002,"message":"无权限"})"), false},
        {"500 envelope", Reply::json(500, R"({"code":10900,"message":"内部错误"})"), false},
        {"unknown code", Reply::json(200, R"({"code":40102,"message":"会话已失效"})"), false},
        {"401 page", Reply::text(401, "<html>no</html>"), true},
        {"401 envelope", Reply::json(401, R"({"code":40101,"message":"refresh expired"})"), true},
        {"token expired code", Reply::json(200, R"({"code":10001,"message":"会话已过期"})"), true},
        {"account disabled code", Reply::json(403, R"({"code":11507,"message":"账号已停用"})"),
         true},
    };
    HttpFixture service;
    script_things(service);
    GatewayHarness gw(against(service));
    auto& state = gw.state();
    for (const auto& c : cases) {
        ASSERT_TRUE(state.save_tokens({"old", "r1"}).ok()) << c.name;
        state.note_drop({"/tmp/picked"});
        service.on("POST", kRefresh, c.refresh);
        auto got = gw.get(kThings);
        state.settle_store();
        if (c.ended) {
            EXPECT_EQ(got.status, 401) << c.name;
            EXPECT_EQ(got.body, R"({"code":401,"message":"expired"})") << c.name;
            EXPECT_FALSE(state.vault.current()) << c.name;
            EXPECT_FALSE(session::load(state.config.bundle_id)) << c.name;
            EXPECT_FALSE(state.drop_pending()) << c.name;
        } else {
            EXPECT_EQ(got.status, 502) << c.name;
            EXPECT_EQ(got.body, "无法连接云盘服务") << c.name;
            EXPECT_EQ(state.vault.current(), (Tokens{"old", "r1"})) << c.name;
            EXPECT_EQ(session::load(state.config.bundle_id), (Tokens{"old", "r1"})) << c.name;
            EXPECT_TRUE(state.drop_pending()) << c.name;
        }
    }
    session::remove(state.config.bundle_id);
}

TEST(SessionRefresh, ARefreshThatTimesOutKeepsTheSession) {
    HttpFixture service;
    service.on("POST", kRefresh, Reply::failing(Fault::stall_before_headers));
    config::Config cfg;
    cfg.api_origin = service.url();
    cfg.bundle_id = "cn.morvale.harbex.desktop.refresh-test";
    auto client = http::Client::create({.request_timeout = std::chrono::seconds(1)});
    ASSERT_TRUE(client.ok());
    state::ShellState state(cfg, *client, Tokens{"old", "r1"}, "UA", "dv_test0001", "host", {});
    auto refreshed = [&] {
        std::lock_guard hold(state.vault.refresh_lock());
        return upstream::refresh_holding_lock(state);
    }();
    ASSERT_FALSE(refreshed.ok());
    EXPECT_EQ(refreshed.error(), "无法连接云盘服务");
    EXPECT_EQ(state.vault.current(), (Tokens{"old", "r1"}));
    service.release_stalls();
}

// A refresh the service takes but never answers: the calls waiting on it fail together at the
// refresh's own deadline, not at the whole-request limit, the session stays, and the next call
// asks once more.
TEST(SessionRefresh, AnUnansweredRefreshFailsItsWaitersAtItsDeadline) {
    HttpFixture service;
    script_things(service);
    service.on("POST", kRefresh, Reply::failing(Fault::stall_before_headers));
    GatewaySetup setup = against(service);
    setup.refresh_timeout = std::chrono::seconds(3);
    GatewayHarness gw(setup);
    auto& state = gw.state();
    ASSERT_TRUE(state.save_tokens({"old", "r1"}).ok());

    std::vector<harbex_test::HttpReply> got(3);
    std::vector<std::thread> calls;
    for (std::size_t i = 0; i < got.size(); ++i)
        calls.emplace_back([&, i] { got[i] = gw.get(kThings); });
    for (auto& call : calls)
        call.join();
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].status, 502) << i;
        EXPECT_EQ(got[i].body, "无法连接云盘服务") << i;
    }
    // One refresh for the three: the other two waited for it and failed with it.
    EXPECT_EQ(service.requests("POST", kRefresh).size(), 1u);
    EXPECT_EQ(state.vault.current(), (Tokens{"old", "r1"}));

    auto next = gw.get(kThings);
    EXPECT_EQ(next.status, 502);
    EXPECT_EQ(service.requests("POST", kRefresh).size(), 2u);
    service.on("POST", kRefresh, Reply::json(200, kNewPair));
    auto recovered = gw.get(kThings);
    EXPECT_EQ(recovered.status, 200);
    EXPECT_EQ(recovered.body, R"({"ok":1})");
    service.release_stalls();
    state.settle_store();
    session::remove(state.config.bundle_id);
}

TEST(SessionRefresh, NewTokensAreUsedWhileTheKeyringDoesNotAnswer) {
    const pid_t keyring = secret_service_pid();
    ASSERT_GT(keyring, 0) << "no Secret Service on the session bus";
    HttpFixture service;
    script_things(service);
    service.on("POST", kRefresh, Reply::json(200, kNewPair));
    GatewayHarness gw(against(service));
    auto& state = gw.state();
    ASSERT_TRUE(state.save_tokens({"old", "r1"}).ok());

    testing::internal::CaptureStderr();
    {
        FrozenKeyring frozen(keyring);
        // The refresh's store write now hangs in the stopped daemon; the page's calls do not
        // wait for it. Each answer comes while the daemon is still stopped.
        for (int i = 0; i < 5; ++i) {
            auto got = gw.get(kThings);
            EXPECT_EQ(got.status, 200) << i;
            EXPECT_EQ(got.body, R"({"ok":1})") << i;
        }
        EXPECT_EQ(state.vault.current(), (Tokens{"new", "r2"}));
        EXPECT_EQ(service.requests("POST", kRefresh).size(), 1u);
        frozen.thaw();
        state.settle_store();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("new"), std::string::npos) << said;  // no token in any line
    EXPECT_EQ(session::load(state.config.bundle_id), (Tokens{"new", "r2"}));
    session::remove(state.config.bundle_id);
}
