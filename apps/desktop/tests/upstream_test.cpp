// The account API client against the loopback fixture (plain and TLS), with the session kept
// in an in-memory credential store.

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "core/credential_store.hpp"
#include "core/upstream.hpp"
#include "gateway/context.hpp"
#include "gateway/forward.hpp"
#include "support/http_fixture.hpp"

using namespace harbex_desktop;
using harbex_test::Fault;
using harbex_test::HttpFixture;
using harbex_test::ReceivedRequest;
using harbex_test::Reply;
using session::SavedLogin;
using session::Tokens;

namespace {

// Serves both as the bundle id in the configuration and as the service name in the credential
// store. The two must match, or the lookups here would miss what the client saved.
const std::string kService = "cn.morvale.harbex.desktop";
const std::string kLogin = "/harbex/api/v1/auth/email/login";
const std::string kRegister = "/harbex/api/v1/auth/email/register";
const std::string kChange = "/harbex/api/v1/auth/email/change-password";
const std::string kLogout = "/harbex/api/v1/auth/logout";
const std::string kDevice = "/harbex/api/v1/auth/device/register";
const std::string kRefresh = "/harbex/api/v1/auth/refresh";
// A successful reply to login and registration alike. Its tokens differ from the acc-0 and ref-0
// of sign_in, so a test can tell a new session from the earlier one.
const std::string kPair = R"({"code":0,"data":{"access_token":"acc-1","refresh_token":"ref-1"}})";

// A shell state talking to the fixture, its session kept in a memory store.
class Upstream : public ::testing::Test {
  protected:
    // The memory store is installed before the state exists, so nothing reaches the system's
    // credential store. Device registration succeeds by default because each successful login
    // calls it; tests that need another answer replace the reply.
    void SetUp() override {
        session::set_store(store);
        server.on("POST", kDevice, Reply::json(200, R"({"code":0,"message":"ok"})"));
        state = make_state(server.url(), true);
    }
    // The store is set for the whole process, so it is taken out again and a later test does not
    // meet this one's items.
    void TearDown() override { session::set_store(nullptr); }

    // Builds a state for any origin, so a test can aim one at a stopped, malformed or TLS service.
    // The user agent, device id and host name are fixed because the login test compares them in
    // the requests sent.
    static std::shared_ptr<state::ShellState> make_state(const std::string& origin, bool verify,
                                                         std::optional<Tokens> tokens = {}) {
        config::Config cfg;
        cfg.api_origin = origin;
        cfg.bundle_id = kService;
        auto client = http::Client::create({.verify_tls = verify});
        return std::make_shared<state::ShellState>(
            cfg, *client, std::move(tokens), "UA/1 Harbex(local) desktop",
            "dv_0123456789abcdef0123456789abcdef", "host-1", std::nullopt);
    }

    // Saves through the state, which fills the vault and the credential store together. It returns
    // void because ASSERT macros can only be used in functions that do.
    void sign_in(Tokens tokens = {"acc-0", "ref-0"}) {
        ASSERT_TRUE(state->save_tokens(tokens).ok());
    }

    // Reads the session item straight from the store and not from the vault, so tests can check
    // each of the two copies by itself. A missing item gives nullopt.
    std::optional<Tokens> stored() const {
        auto text = store->get(kService, "session");
        if (!text)
            return std::nullopt;
        return session::tokens_from_json(*text);
    }

    HttpFixture server;
    // Ownership is shared with the session code, while the test keeps its own handle to inspect
    // items, count writes and set faults.
    std::shared_ptr<session::MemoryCredentialStore> store =
        std::make_shared<session::MemoryCredentialStore>();
    std::shared_ptr<state::ShellState> state;
};

}  // namespace

TEST(Envelope, ReadingRules) {
    struct Case {
        std::string body;
        bool valid;
        std::int32_t code = 0;
        std::string message = "";
        // The tables build this from braces: a list of pairs that start with a string becomes an
        // object, so {{"x", {1}}} is {"x":[1]}, while {1, 2} is an array.
        nlohmann::json data = nullptr;
    };
    // An envelope is an object or an array of one to three positions: code, message, data. The
    // code must be an integer literal within 32 bits, so 2147483647 passes while 2147483648, 1.0
    // and 1e2 do not. A message may be absent but not null. A repeated code or message is refused,
    // whereas inside data the last duplicate wins. Unknown keys are ignored in the object form,
    // but a fourth array element is an error.
    const std::vector<Case> cases = {
        {R"({"code":0})", true},
        {" \r\n{\"code\":7,\"message\":\"m\",\"data\":{\"x\":[1]},\"extra\":true}\t ",
         true,
         7,
         "m",
         {{"x", {1}}}},
        {R"({"data":{"a":1,"a":2},"code":0})", true, 0, "", {{"a", 2}}},
        {R"({"code":2147483647})", true, 2147483647},
        {R"({"code":-2147483648})", true, -2147483648},
        {R"([3])", true, 3},
        {R"([3,"m"])", true, 3, "m"},
        {R"([3,"m",[1,2]])", true, 3, "m", {1, 2}},
        {R"({"code":0,"message":null})", false},
        {R"([0,null])", false},
        {R"({"code":0,"message":5})", false},
        {R"({"code":"0"})", false},
        {R"({"code":1.0})", false},
        {R"({"code":1e2})", false},
        {R"({"code":2147483648})", false},
        {R"({"code":-2147483649})", false},
        {R"({"code":99999999999999999999})", false},
        {R"({"code":null})", false},
        {R"({"message":"no code"})", false},
        {R"({"code":0,"code":1})", false},
        {R"({"code":0,"message":"a","message":"a"})", false},
        {R"({"code":0} trailing)", false},
        {R"({"code":0}{"code":0})", false},
        {R"([])", false},
        {R"([0,"m",null,1])", false},
        {R"("text")", false},
        {"", false},
        {"<html>502</html>", false},
    };
    for (const auto& c : cases) {
        auto env = upstream::parse_envelope(c.body);
        // Stops at the first mismatch, so the fields below are read only from a parsed envelope.
        ASSERT_EQ(env.has_value(), c.valid) << c.body;
        if (!env)
            continue;
        EXPECT_EQ(env->code, c.code) << c.body;
        EXPECT_EQ(env->message, c.message) << c.body;
        EXPECT_EQ(env->data, c.data) << c.body;
    }
    EXPECT_EQ(upstream::status_with_reason(502), "502 Bad Gateway");
    // The reason text is compared letter by letter: 203 is written without a hyphen, and a code
    // without a known reason, such as 299, gets the bracketed text.
    EXPECT_EQ(upstream::status_with_reason(203), "203 Non Authoritative Information");
    EXPECT_EQ(upstream::status_with_reason(299), "299 <unknown status code>");
    // A message of nothing but blanks is replaced by the general failure text. Any other message
    // is returned as it came, outer spaces included.
    EXPECT_EQ(upstream::show("  \u3000\n"), "操作失败");
    EXPECT_EQ(upstream::show(" 密码错误 "), " 密码错误 ");
}

TEST(Envelope, TokensFromData) {
    using nlohmann::json;
    // Tokens are opaque, so the spaces around "a" are kept and not trimmed.
    EXPECT_EQ(*upstream::tokens_from(json::parse(R"({"access_token":" a ","refresh_token":"r"})")),
              (Tokens{" a ", "r"}));
    // Both tokens must be present as non-empty strings. A missing, empty or numeric one gives the
    // same error as data that is no object at all.
    for (const char* data :
         {"null", "[]", R"({"access_token":"a"})", R"({"access_token":"","refresh_token":"r"})",
          R"({"access_token":"a","refresh_token":1})"}) {
        auto t = upstream::tokens_from(json::parse(data));
        ASSERT_FALSE(t.ok()) << data;
        EXPECT_EQ(t.error(), "登录响应缺少会话");
    }
}

TEST_F(Upstream, RepliesThatAreNoEnvelope) {
    struct Case {
        Reply reply;
        std::string want;
    };
    // The Location names a path on this same fixture, where a followed redirect could be noticed
    // after the loop.
    Reply moved = Reply::text(302, "<a href=/x>moved</a>", {{"Location", kDevice}});
    Reply cut = Reply::json(200, kPair);
    cut.fault = Fault::close_mid_body;
    cut.fault_offset = 10;
    // Three kinds of failure are kept apart. A complete reply that is no envelope is reported with
    // its status, a body that breaks off is reported as invalid without a status, and a connection
    // lost before the headers counts as no connection.
    std::vector<Case> cases = {
        {Reply::text(502, "<html><body>Bad gateway</body></html>", {{"Content-Type", "text/html"}}),
         "云盘服务响应无效（HTTP 502 Bad Gateway）"},
        {moved, "云盘服务响应无效（HTTP 302 Found）"},
        {Reply::text(204, ""), "云盘服务响应无效（HTTP 204 No Content）"},
        {Reply::json(299, R"({"code":0,"message":null})"),
         "云盘服务响应无效（HTTP 299 <unknown status code>）"},
        {Reply::json(200, R"({"code":"0","data":{}})"), "云盘服务响应无效（HTTP 200 OK）"},
        {cut, "云盘服务响应无效"},
        {Reply::failing(Fault::reset_before_headers), "无法连接云盘服务"},
        {Reply::failing(Fault::close_before_headers), "无法连接云盘服务"},
    };
    for (const auto& c : cases) {
        server.on("POST", kLogin, c.reply);
        auto got = upstream::login(*state, "me@example.cn", "pw");
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), c.want);
        // None of these replies may leave a session behind.
        EXPECT_FALSE(state->vault.current());
    }
    EXPECT_TRUE(server.requests("POST", kDevice).empty());  // the redirect was not followed
}

TEST_F(Upstream, UnreachableServiceAndTls) {
    std::string gone;
    {
        // The fixture is destroyed at the end of this block, which leaves an address where nothing
        // answers any more.
        HttpFixture stopped;
        gone = stopped.url();
    }
    // A dead port, a broken IPv6 host and a scheme other than HTTP all end in the same message, so
    // the user sees one text for a service that cannot be reached.
    for (const std::string& origin :
         {gone, std::string("http://[::1"), std::string("ftp://127.0.0.1")}) {
        auto s = make_state(origin, true);
        auto got = upstream::login(*s, "me@example.cn", "pw");
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), "无法连接云盘服务") << origin;
    }

    HttpFixture tls({.tls = true});
    tls.on("POST", kLogin, Reply::json(200, kPair));
    tls.on("POST", kDevice, Reply::json(200, R"({"code":0})"));
    auto checked = make_state(tls.url(), true);
    // With verification on, the fixture's certificate is not accepted. The handshake fails before
    // any HTTP is sent, so the request count stays at 0 and the password never leaves the client.
    EXPECT_EQ(upstream::login(*checked, "me@example.cn", "pw").error(), "无法连接云盘服务");
    EXPECT_EQ(tls.request_count(), 0u);
    // The same server with verification off lets the login through, which shows that the
    // certificate was the reason for the failure above.
    auto insecure = make_state(tls.url(), false);
    ASSERT_TRUE(upstream::login(*insecure, "me@example.cn", "pw").ok());
    EXPECT_EQ(insecure->vault.current(), (Tokens{"acc-1", "ref-1"}));
}

TEST_F(Upstream, LoginStoresTheSessionRegistersTheDeviceAndRemembers) {
    server.on("POST", kLogin, Reply::json(200, kPair));
    // The address is trimmed, U+3000 included, but the password is taken exactly as typed because
    // its spaces may belong to it.
    ASSERT_TRUE(upstream::login(*state, "  me@example.cn\u3000", " pw ").ok());
    EXPECT_EQ(state->vault.current(), (Tokens{"acc-1", "ref-1"}));
    EXPECT_EQ(stored(), (Tokens{"acc-1", "ref-1"}));
    // The remembered login holds the trimmed address, the same one that was sent.
    EXPECT_EQ(session::load_login(kService), (SavedLogin{"me@example.cn", " pw "}));

    auto login = server.requests("POST", kLogin);
    ASSERT_EQ(login.size(), 1u);
    // nlohmann::json sorts object keys by default, which is why whole bodies can be compared as
    // text here and below.
    EXPECT_EQ(login[0].body, R"({"email":"me@example.cn","password":" pw "})");
    EXPECT_EQ(login[0].header("accept"), "application/json");
    EXPECT_EQ(login[0].header("content-type"), "application/json");
    EXPECT_EQ(login[0].header("user-agent"), "UA/1 Harbex(local) desktop");
    EXPECT_FALSE(login[0].header("authorization"));

    auto device = server.requests("POST", kDevice);
    ASSERT_EQ(device.size(), 1u);
    // Registration carries the access token from the login reply, so the session has to be in
    // place before the device is registered.
    EXPECT_EQ(device[0].header("authorization"), "Bearer acc-1");
    // The platform comes from the state, since it depends on the system the tests run on.
    EXPECT_EQ(device[0].body,
              R"({"app_version":"1.0.0","device_id":"dv_0123456789abcdef0123456789abcdef",)"
              R"("device_name":"host-1","platform":")" +
                  state->platform + R"("})");
}

TEST_F(Upstream, LoginRefusals) {
    // An address of blanks or an empty password is refused before any request is made, as the
    // count of 0 confirms.
    for (auto [email, password] : {std::pair{"   ", "pw"}, std::pair{"me@example.cn", ""}}) {
        EXPECT_EQ(upstream::login(*state, email, password).error(), "请输入邮箱和密码");
    }
    EXPECT_EQ(server.request_count(), 0u);

    struct Case {
        Reply reply;
        std::string want;
    };
    // An envelope is read whatever the HTTP status, so its message is what the user sees; a blank
    // one falls back to the general text. Code 0 alone is not enough: without both tokens the
    // login fails.
    const std::vector<Case> cases = {
        // A 401 with an envelope is an ordinary reply; nothing refreshes.
        {Reply::json(401, R"({"code":40101,"message":"密码错误"})"), "密码错误"},
        {Reply::json(500, R"({"code":1,"message":"  "})"), "操作失败"},
        {Reply::json(200, R"({"code":0})"), "登录响应缺少会话"},
        {Reply::json(200, R"({"code":0,"data":{"access_token":"a"}})"), "登录响应缺少会话"},
    };
    for (const auto& c : cases) {
        server.on("POST", kLogin, c.reply);
        EXPECT_EQ(upstream::login(*state, "me@example.cn", "pw").error(), c.want);
    }
    EXPECT_FALSE(state->vault.current());
    // Zero writes means that neither the session nor the remembered login was touched, not merely
    // that they were cleaned up afterwards.
    EXPECT_EQ(store->writes(), 0);
    EXPECT_TRUE(server.requests("POST", kRefresh).empty());
    EXPECT_TRUE(server.requests("POST", kDevice).empty());
}

TEST_F(Upstream, DeviceRegistrationOutcomes) {
    server.on("POST", kLogin, Reply::json(200, kPair));
    struct Case {
        Reply reply;
        std::optional<std::string> want;  // nullopt: the login succeeds
    };
    // Code 11508 lets the login through, and other non-zero codes refuse it with a prefix naming
    // the device step. A reply that is no envelope, or a lost connection, keeps its own text
    // without that prefix.
    const std::vector<Case> cases = {
        {Reply::json(200, R"({"code":11508,"message":"请先修改初始密码"})"), std::nullopt},
        {Reply::json(200, R"({"code":11509,"message":" "})"), "设备登记失败：操作失败"},
        {Reply::json(403, R"({"code":4,"message":"设备数已满"})"), "设备登记失败：设备数已满"},
        {Reply::text(404, "not here"), "云盘服务响应无效（HTTP 404 Not Found）"},
        {Reply::failing(Fault::reset_before_headers), "无法连接云盘服务"},
    };
    for (const auto& c : cases) {
        // Each case starts signed out with an older remembered login, so a failed one can be seen
        // to leave that login unchanged.
        state->clear_tokens();
        store->put(kService, "login", R"({"email":"before@example.cn","password":"old"})");
        server.on("POST", kDevice, c.reply);
        auto got = upstream::login(*state, "me@example.cn", "pw");
        if (!c.want) {
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_EQ(state->vault.current(), (Tokens{"acc-1", "ref-1"}));
            EXPECT_EQ(stored(), (Tokens{"acc-1", "ref-1"}));
            EXPECT_EQ(session::load_login(kService), (SavedLogin{"me@example.cn", "pw"}));
            continue;
        }
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), *c.want);
        // The session stored a moment ago is gone again; nothing new is remembered.
        EXPECT_FALSE(state->vault.current());
        // The login must undo both copies; an item left in the store would outlive the failed
        // attempt.
        EXPECT_FALSE(store->get(kService, "session"));
        EXPECT_EQ(session::load_login(kService), (SavedLogin{"before@example.cn", "old"}));
    }
    // The account that must change its password is an outcome of its own, not an error text.
    sign_in();
    server.on("POST", kDevice, Reply::json(200, R"({"code":11508,"message":"code:11508"})"));
    EXPECT_EQ(*upstream::register_device(*state),
              upstream::DeviceRegistration::must_change_password);
    server.on("POST", kDevice, Reply::json(200, R"({"code":0})"));
    EXPECT_EQ(*upstream::register_device(*state), upstream::DeviceRegistration::registered);
}

TEST_F(Upstream, StoreFailuresDuringLogin) {
    server.on("POST", kLogin, Reply::json(200, kPair));
    store->set_faults({.write = "keyring locked"});
    // Signed in for this run all the same, and told why it will not be remembered.
    auto unsaved = upstream::login(*state, "me@example.cn", "pw");
    ASSERT_TRUE(unsaved.ok()) << unsaved.error();
    // The result is a success that carries the reason in unsaved, so a caller has to look there
    // even when ok() is true.
    EXPECT_EQ(unsaved->unsaved, "无法写入系统安全存储: keyring locked");
    EXPECT_EQ(state->vault.current(), (Tokens{"acc-1", "ref-1"}));
    // The device is still registered, since the session is valid for this run.
    EXPECT_EQ(server.requests("POST", kDevice).size(), 1u);
    // The write fault is still set, so the item stays absent after the store has settled.
    state->settle_store();
    EXPECT_FALSE(store->get(kService, "session"));
    // A locked keyring is the user's to open: 登录 says so, and nothing is signed in.
    state->clear_tokens();
    // The outcome depends on this exact constant. The "keyring locked" text used above is an
    // ordinary write failure and lets the login continue; this one turns it into a refusal.
    store->set_faults({.write = std::string(session::kKeyringLocked)});
    EXPECT_EQ(upstream::login(*state, "me@example.cn", "pw").error(),
              "无法写入系统安全存储: " + std::string(session::kKeyringLocked));
    EXPECT_FALSE(state->vault.current());
    store->set_faults({});

    // Remembering fails only on the login item: the login still succeeds, with one line.
    struct LoginRefused : session::MemoryCredentialStore {
        // Refuses just the login item and passes other accounts on, so the session is saved as
        // usual. The failure happens on opening and not on writing, which is why the message
        // differs from the one above.
        Result<std::unique_ptr<session::CredentialEntry>> open(
            const std::string& service, const std::string& account) override {
            if (account == "login")
                return fail("no login item");
            return MemoryCredentialStore::open(service, account);
        }
    };
    // Replaces the fixture's store for the rest of this test; TearDown removes it again.
    session::set_store(std::make_shared<LoginRefused>());
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(upstream::login(*state, "me@example.cn", "pw").ok());
    // The whole output is compared, so a second line or a repeated message would fail as well.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "记住账号失败: 无法打开系统安全存储: no login item\n");
    EXPECT_TRUE(state->vault.current());
}

TEST_F(Upstream, RegistrationTrimsAndSendsEmptyName) {
    server.on("POST", kRegister, Reply::json(200, kPair));
    ASSERT_TRUE(
        upstream::register_account(
            *state,
            {.email = " new@example.cn ", .code = " 123456 ", .password = " p ", .name = ""})
            .ok());
    // The address and code are trimmed, the password is not, and an empty name is sent as an empty
    // string instead of being left out.
    auto sent = server.requests("POST", kRegister);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body,
              R"({"code":"123456","email":"new@example.cn","name":"","password":" p "})");
    EXPECT_EQ(state->vault.current(), (Tokens{"acc-1", "ref-1"}));
    EXPECT_EQ(session::load_login(kService), (SavedLogin{"new@example.cn", " p "}));

    // The service judges empty fields; a blank address only cannot be remembered.
    server.on("POST", kRegister, Reply::json(200, kPair));
    ::testing::internal::CaptureStderr();
    // The blank address trims to "" and is sent as such. The fixture accepts it, so the
    // registration succeeds, but there is no account to remember and a line on stderr says so.
    ASSERT_TRUE(upstream::register_account(
                    *state, {.email = " ", .code = "", .password = "p", .name = " 名 "})
                    .ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "记住账号失败: 没有可记住的账号\n");
    // Index 1 is the second registration, because the fixture keeps requests across calls.
    EXPECT_EQ(server.requests("POST", kRegister)[1].body,
              R"({"code":"","email":"","name":"名","password":"p"})");
}

TEST_F(Upstream, PasswordChange) {
    // Without a session there is no token to send, so the call ends before any request.
    EXPECT_EQ(upstream::change_password(*state, {.old_password = "a", .code = "", .password = "b"})
                  .error(),
              "未登录");
    EXPECT_EQ(server.request_count(), 0u);

    sign_in();
    server.on("POST", kChange, Reply::json(200, R"({"code":2,"message":"旧密码错误"})"));
    EXPECT_EQ(upstream::change_password(*state, {.old_password = "a", .code = "", .password = "b"})
                  .error(),
              "旧密码错误");
    // A refused change leaves the user signed in.
    EXPECT_TRUE(state->vault.current());

    server.on("POST", kChange, Reply::json(200, R"({"code":0})"));
    store->put(kService, "login", R"({"email":"other@example.cn","password":"old"})");
    ASSERT_TRUE(
        upstream::change_password(*state, {.old_password = "", .code = " 42 ", .password = " new "})
            .ok());
    auto sent = server.requests("POST", kChange);
    EXPECT_EQ(sent.back().body, R"({"code":"42","old_password":"","password":" new "})");
    // sent also holds the refused attempt above, so the request of interest is the last one.
    EXPECT_EQ(sent.back().header("authorization"), "Bearer acc-0");
    EXPECT_EQ(session::load_login(kService), (SavedLogin{"other@example.cn", " new "}));
    EXPECT_FALSE(state->vault.current());
    EXPECT_FALSE(store->get(kService, "session"));

    // Nothing remembered: nothing is remembered afterwards either.
    sign_in();
    // This text is no login record, so there is no address to pair with the new password. The item
    // must be left as it is and not overwritten.
    store->put(kService, "login", "unreadable");
    ASSERT_TRUE(
        upstream::change_password(*state, {.old_password = "", .code = "", .password = "x"}).ok());
    EXPECT_EQ(store->get(kService, "login"), "unreadable");
    EXPECT_FALSE(state->vault.current());
}

TEST_F(Upstream, LogoutAlwaysEndsTheSession) {
    store->put(kService, "login", R"({"email":"me@example.cn","password":"pw"})");
    // The service never answers the logout, yet the local session has to end all the same.
    server.on("POST", kLogout, Reply::failing(Fault::reset_before_headers));
    sign_in();
    // A pending drop belongs to the signed-in session and must be gone after the logout.
    state->note_drop({"/tmp/a"});
    upstream::logout(*state);
    auto sent = server.requests("POST", kLogout);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "{}");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer acc-0");
    EXPECT_FALSE(state->vault.current());
    EXPECT_FALSE(state->drop_pending());
    EXPECT_FALSE(store->get(kService, "session"));
    // Logging out ends the session but keeps the remembered login for the next sign-in.
    EXPECT_TRUE(session::load_login(kService));

    // Logged out already: no request, the stored item is removed all the same.
    store->put(kService, "session", R"({"access":"x","refresh":"y"})");
    upstream::logout(*state);
    EXPECT_EQ(server.requests("POST", kLogout).size(), 1u);
    EXPECT_FALSE(store->get(kService, "session"));
}

TEST_F(Upstream, RefreshOutcomes) {
    // With no session there is no refresh token to send, so this returns without a request.
    EXPECT_EQ(upstream::refresh_holding_lock(*state).error(), "未登录");
    EXPECT_EQ(server.request_count(), 0u);

    struct Case {
        Reply reply;
        std::string want;  // "" for success
        bool session_kept;
    };
    // A status of 401 ends the session with or without an envelope, and so do codes 10001 and
    // 11507 under other statuses. Everything else keeps it, so a busy service, a portal page or a
    // lost connection does not sign the user out. The two 403 cases show that this status alone
    // decides nothing: 11507 ends the session, 10002 keeps it.
    const std::vector<Case> cases = {
        {Reply::json(200, R"({"code":0,"data":{"access_token":"acc-2","refresh_token":"ref-2"}})"),
         "", true},
        {Reply::json(200, R"({"code":0,"data":{"access_token":"acc-2"}})"), "登录响应缺少会话",
         true},
        {Reply::failing(Fault::reset_before_headers), "无法连接云盘服务", true},
        {Reply::text(503, "busy"), "云盘服务响应无效（HTTP 503 Service Unavailable）", true},
        {Reply::json(401, R"({"code":40102,"message":"会话已失效"})"), "会话已失效", false},
        {Reply::json(200, R"({"code":10001})"), "操作失败", false},
        {Reply::json(403, R"({"code":11507,"message":"账号已停用"})"), "账号已停用", false},
        {Reply::json(200, R"({"code":5})"), "操作失败", true},
        {Reply::json(429, R"({"code":42900,"message":"请求过于频繁"})"), "请求过于频繁", true},
        {Reply::json(403, R"({"code":10002,"message":"无权限"})"), "无权限", true},
        {Reply::text(200, "<html>portal</html>"), "云盘服务响应无效（HTTP 200 OK）", true},
        {Reply::text(502, "<html>Bad gateway</html>"), "云盘服务响应无效（HTTP 502 Bad Gateway）",
         true},
        {Reply::json(502, R"({"code":502,"message":"上游故障"})"), "上游故障", true},
        {Reply::text(401, "<html>no</html>"), "操作失败", false},
    };
    for (const auto& c : cases) {
        // Restores acc-0 and ref-0 in both places, since the previous case may have replaced or
        // removed them.
        sign_in();
        state->note_drop({"/tmp/a"});
        server.on("POST", kRefresh, c.reply);
        // The caller must hold the refresh lock around the call. The lambda limits it to exactly
        // that call, so it is released before the checks begin.
        auto got = [&] {
            std::lock_guard hold(state->vault.refresh_lock());
            return upstream::refresh_holding_lock(*state);
        }();
        // Has to come before stored() is read, so the store is compared in its settled state.
        state->settle_store();
        auto sent = server.requests("POST", kRefresh).back();
        EXPECT_EQ(sent.body, R"({"refresh_token":"ref-0"})");
        // The refresh token in the body is the only credential sent; the old access token is not
        // added as a bearer.
        EXPECT_FALSE(sent.header("authorization"));
        if (c.want.empty()) {
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_EQ(state->vault.current(), (Tokens{"acc-2", "ref-2"}));
            EXPECT_EQ(stored(), (Tokens{"acc-2", "ref-2"}));
            continue;
        }
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), c.want);
        // Vault, store and pending drop must agree: all three stay when the session is kept, and
        // all three go when it ends.
        if (c.session_kept) {
            EXPECT_EQ(state->vault.current(), (Tokens{"acc-0", "ref-0"})) << c.want;
            EXPECT_EQ(stored(), (Tokens{"acc-0", "ref-0"})) << c.want;
            EXPECT_TRUE(state->drop_pending());
        } else {
            EXPECT_FALSE(state->vault.current()) << c.want;
            EXPECT_FALSE(stored()) << c.want;
            EXPECT_FALSE(state->drop_pending());
        }
    }
}

// The 401 pattern of the gateway: whoever gets the refresh lock second sees that the token
// changed meanwhile and does not refresh again.
// The gateway's retry after a 401, the caller that compares tokens before it refreshes: two
// requests that met a 401 with the same token refresh once, and both go again with the new one.
TEST_F(Upstream, TwoCallersMeeting401RefreshOnce) {
    sign_in();
    // The first refresh token yields acc-1 and ref-1, any other yields acc-x. A second refresh,
    // which would send ref-1, would therefore show in the final token as well as in the request
    // count.
    server.on("POST", kRefresh, [](const ReceivedRequest& r) {
        std::string n = r.body == R"({"refresh_token":"ref-0"})" ? "1" : "x";
        return Reply::json(200, R"({"code":0,"data":{"access_token":"acc-)" + n +
                                    R"(","refresh_token":"ref-)" + n + R"("}})");
    });
    // Accepts the refreshed token alone, so a retry that still carried acc-0 would get another
    // 401.
    server.on("GET", "/harbex/api/v1/things", [](const ReceivedRequest& r) {
        return Reply::json(r.header("authorization") == "Bearer acc-1" ? 200 : 401, "{}");
    });
    proxy::Context ctx;
    ctx.state = state;
    // The same refresh that RefreshOutcomes covers, called here by the gateway's retry.
    ctx.refresh = upstream::refresh_holding_lock;
    // Declines both the head and the chunks of a streamed reply; the statuses are read from the
    // whole reply instead.
    struct NoStream : proxy::ReplySink {
        bool head(proxy::Reply) override { return false; }
        bool chunk(std::string_view) override { return false; }
    };
    const proxy::Outgoing out{"GET", {}, ""};
    const std::string url = server.url() + "/harbex/api/v1/things";
    // Holds both callers until each has its failed first reply and its failure count, so neither
    // can refresh before the other is committed to the old token.
    std::latch both_failed(2);
    // Sized up front, with one element per thread, so the threads write without a lock; the values
    // are read after both joins.
    std::vector<int> statuses(2);
    auto caller = [&](int i) {
        NoStream sink;
        const std::optional<std::string> sent = "acc-0";  // the token the 401 answered
        proxy::Dispatched first{false, true, proxy::text_reply(401, "first")};
        // Taken before the latch, so a refresh that failed after this point could be told apart
        // from earlier ones.
        const auto failures_seen = state->vault.failed_refreshes();
        both_failed.arrive_and_wait();
        auto done =
            proxy::retry_after_401(ctx, out, url, sent, failures_seen, std::move(first), sink);
        statuses[i] = static_cast<int>(done.whole.status);
    };
    std::thread a(caller, 0), b(caller, 1);
    a.join();
    b.join();
    // One caller refreshed and the other found acc-1 in place of the acc-0 it had sent, so it went
    // straight to its retry.
    EXPECT_EQ(server.requests("POST", kRefresh).size(), 1u);
    EXPECT_EQ(statuses, (std::vector<int>{200, 200}));
    EXPECT_EQ(state->vault.access(), "acc-1");
    auto sent = server.requests("GET", "/harbex/api/v1/things");
    // The first 401 replies were built locally and never sent, so these two requests are the
    // retries, one for each caller.
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& q : sent)
        EXPECT_EQ(q.header("authorization").value_or(""), "Bearer acc-1");
}
