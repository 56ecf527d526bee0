// The command table, its permission table and admission, argument reading, and the bodies
// that need no window.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "core/credential_store.hpp"
#include "core/http_client.hpp"
#include "core/product.hpp"
#include "core/session.hpp"
#include "core/state.hpp"
#include "shell/app_context.hpp"
#include "shell/commands.hpp"
#include "shell/commands_local.hpp"
#include "support/env.hpp"
#include "support/http_fixture.hpp"
#include "sync/sync_gate.hpp"

using namespace harbex_desktop;
using commands::Caller;
using commands::json;
using harbex_test::ScopedEnv;
using harbex_test::TempDir;

namespace {

const app_context::AppContext& context() {
    static const auto c = app_context::generate();
    if (!c)
        ADD_FAILURE() << c.error();
    return *c;
}

const commands::CommandSpec& spec(std::string_view name) {
    for (const auto& s : context().commands)
        if (s.name == name)
            return s;
    throw std::runtime_error("no command " + std::string(name));
}

std::shared_ptr<state::ShellState> make_state() {
    return std::make_shared<state::ShellState>(config::Config::from_env(), nullptr, std::nullopt,
                                               "UA", "dv_test", "Desktop", std::nullopt);
}

const Caller kPage{"main", "http://127.0.0.1:17321/harbex/", true};

// Runs one invocation and waits for its answer (plain or asynchronous).
commands::Answer invoke(const commands::Dispatcher& d, const Caller& caller, std::string_view name,
                        const json& args = json::object()) {
    auto answer = std::make_shared<std::promise<commands::Answer>>();
    auto got = answer->get_future();
    d.dispatch(caller, name, args,
               [answer](commands::Answer a) { answer->set_value(std::move(a)); });
    return got.get();
}

std::shared_ptr<commands::Dispatcher> dispatcher(
    std::shared_ptr<state::ShellState> state = make_state()) {
    auto d = commands::handler(context());
    EXPECT_TRUE(d) << (d ? "" : d.error());
    (*d)->manage(std::move(state));
    return *d;
}

std::string error_of(const commands::Answer& a) {
    return a ? "ok: " + a->dump() : a.error();
}

}  // namespace

TEST(CommandTable, ThirtyFourCommandsWithTheirPermissions) {
    const auto& c = context();
    ASSERT_EQ(c.commands.size(), 34u);
    EXPECT_EQ(std::count_if(c.commands.begin(), c.commands.end(),
                            [](const auto& s) { return s.kind == commands::Kind::plain; }),
              23);
    ASSERT_EQ(c.permissions.size(), 34u);
    EXPECT_EQ(c.permissions.front().name, "allow-shell-ack-explorer-upload");
    EXPECT_EQ(c.permissions.back().name, "allow-shell-window-action");
    EXPECT_TRUE(std::is_sorted(c.permissions.begin(), c.permissions.end(),
                               [](const auto& a, const auto& b) { return a.name < b.name; }));
    for (const auto& p : c.permissions)
        EXPECT_EQ(p.name, commands::permission_name(p.command));
    EXPECT_EQ(commands::permission_name("shell_take_explorer_upload"),
              "allow-shell-take-explorer-upload");
    EXPECT_EQ(c.product_name, "汀岚云盘");
    EXPECT_EQ(c.bundle_id, "cn.morvale.harbex.desktop");
    EXPECT_EQ(c.version, "1.0.0");
    EXPECT_EQ(c.frontend_dist, "../../web/dist");
    EXPECT_TRUE(c.global_api);
    EXPECT_EQ(c.bundle_icons.size(), 5u);
    for (const auto& icon : c.bundle_icons)
        EXPECT_TRUE(
            std::filesystem::is_regular_file(std::filesystem::path(HARBEX_CONFIG_DIR) / icon))
            << icon;
}

TEST(CommandTable, RefusesBrokenTables) {
    EXPECT_FALSE(commands::parse_table(
        R"({"commands":[{"method":"a","command":"shell_a","kind":"plain","args":[]},
        {"method":"a","command":"shell_b","kind":"plain","args":[]}]})"));
    EXPECT_FALSE(commands::parse_table(
        R"({"commands":[{"method":"a","command":"shell_a","kind":"later","args":[]}]})"));
    EXPECT_FALSE(commands::parse_table(
        R"({"commands":[{"method":"a","command":"shell_a","kind":"plain","args":[{"key":"x","type":"date"}]}]})"));
    EXPECT_FALSE(commands::parse_table("not json"));
}

TEST(Dispatcher, EveryCommandHasOneBodyOfItsKind) {
    auto bodies = commands::all_bodies();
    EXPECT_TRUE(commands::Dispatcher::create(context().commands, context().acl, bodies, {}));
    auto missing = bodies;
    missing.erase("shell_login");
    EXPECT_FALSE(commands::Dispatcher::create(context().commands, context().acl, missing, {}));
    auto wrong = bodies;
    wrong["shell_close_action"].async = [](const commands::Args&, const commands::Context&,
                                           commands::Reply) {};
    EXPECT_FALSE(commands::Dispatcher::create(context().commands, context().acl, wrong, {}));
}

TEST(Admission, OnlyTheMainWindowsTopFrameOnTheGatewayPage) {
    TempDir data;
    ScopedEnv env("HARBEX_DATA_DIR", data.path().string());
    auto d = dispatcher();
    struct Case {
        Caller caller;
        bool admitted;
    };
    const std::vector<Case> cases = {
        {kPage, true},
        {{"main", "http://127.0.0.1:17321/harbex/#/s/abc?x=1", true}, true},
        {{"main", "http://127.0.0.1:17321/", true}, true},
        {{"main", "http://127.0.0.1:17321/harbex/", false}, false},  // an embedded frame
        {{"tray", "http://127.0.0.1:17321/harbex/", true}, false},
        {{"main", "http://127.0.0.1:5173/harbex/", true}, false},
        {{"main", "https://127.0.0.1:17321/harbex/", true}, false},
        {{"main", "http://127.0.0.1:17321@evil.example/harbex/", true}, false},
        {{"main", "http://user@127.0.0.1:17321/harbex/", true}, false},
        {{"main", "http://evil.example/?u=http://127.0.0.1:17321/harbex/", true}, false},
        {{"main", "http://127.0.0.1:17321.evil.example/", true}, false},
        {{"main", "http://localhost:17321/harbex/", true}, false},
        {{"main", "http://127.0.0.1/harbex/", true}, false},
        {{"main", "http://127.0.0.1:17321/harbex/api/v1/nodes", true}, false},
        {{"main", "http://127.0.0.1:17321/harbex/apix", true}, false},
        {{"main", "http://127.0.0.1:17321/harbex/shell/file?token=abc", true}, false},
        // Read as the gateway reads a path, undecoded: it forwards "/harbex/api/..%2Fx" to the
        // service, and answers "/harbex/%61pi/..." with the web client's page.
        {{"main", "http://127.0.0.1:17321/harbex/api/..%2Fharbex%2F", true}, false},
        {{"main", "http://127.0.0.1:17321/harbex/api/v1/x/..%2F..%2F..%2F", true}, false},
        {{"main", "http://127.0.0.1:17321/harbex/shell", true}, false},
        {{"main", "http://127.0.0.1:17321/harbex/shell/x", true}, false},
        {{"main", "http://127.0.0.1:17321/harbex/shellx", true}, true},
        {{"main", "http://127.0.0.1:17321/harbex/%61pi/v1/nodes", true}, true},
        {{"main", "about:blank", true}, false},
        {{"main", "", true}, false},
    };
    for (const auto& c : cases) {
        auto answer = invoke(*d, c.caller, "shell_close_action");
        if (c.admitted) {
            EXPECT_TRUE(answer) << c.caller.frame_url << ": " << error_of(answer);
        } else {
            EXPECT_EQ(error_of(answer), "Command shell_close_action not allowed by ACL")
                << c.caller.frame_url;
        }
    }
    // A refused caller learns nothing about which names exist.
    EXPECT_EQ(error_of(invoke(*d, cases[3].caller, "shell_nothing")),
              "Command shell_nothing not allowed by ACL");
    EXPECT_EQ(error_of(invoke(*d, kPage, "Shell_close_action")),
              "Command Shell_close_action not allowed by ACL");
    EXPECT_EQ(error_of(invoke(*d, kPage, "shell_close_action ")),
              "Command shell_close_action  not allowed by ACL");
}

TEST(Arguments, ReadUnderTheTableKeysAndTypes) {
    struct Case {
        const char* command;
        json args;
        std::string error;  // "" when the arguments read
    };
    const std::string pw = "invalid args `body` for command `shell_change_password`: ";
    const std::string reg = "invalid args `body` for command `shell_register`: ";
    const std::vector<Case> cases = {
        {"shell_remember_tenant", json::object(),
         "invalid args `tenantId` for command `shell_remember_tenant`: command "
         "shell_remember_tenant missing "
         "required key tenantId"},
        {"shell_remember_tenant", {{"tenantId", "42"}}, ""},
        {"shell_remember_tenant",
         {{"tenantid", "42"}},
         "invalid args `tenantId` for command `shell_remember_tenant`: command "
         "shell_remember_tenant missing "
         "required key tenantId"},
        {"shell_set_sync_paused",
         {{"paused", "true"}},
         "invalid args `paused` for command `shell_set_sync_paused`: invalid type: string "
         "\"true\", expected a "
         "boolean"},
        {"shell_set_sync_paused",
         {{"paused", nullptr}},
         "invalid args `paused` for command `shell_set_sync_paused`: invalid type: null, expected "
         "a boolean"},
        {"shell_set_sync_paused", {{"paused", true}}, ""},
        {"shell_login",
         {{"email", "a@b.c"}},
         "invalid args `password` for command `shell_login`: command shell_login missing required "
         "key password"},
        {"shell_login",
         {{"email", 5}, {"password", "x"}},
         "invalid args `email` for command `shell_login`: invalid type: integer `5`, expected a "
         "string"},
        {"shell_login", json::array({"a", "b"}),
         "invalid args `email` for command `shell_login`: command shell_login missing required key "
         "email"},
        {"shell_change_password", {{"body", {{"password", "n"}}}}, ""},
        {"shell_change_password",
         {{"body", {{"old_password", "o"}, {"code", "1"}}}},
         pw + "missing field `password`"},
        {"shell_change_password", {{"body", {{"Password", "n"}}}}, pw + "missing field `password`"},
        {"shell_change_password",
         {{"body", {{"password", nullptr}}}},
         pw + "invalid type: null, expected a string"},
        {"shell_change_password",
         {{"body", {{"old_password", nullptr}, {"password", "n"}}}},
         pw + "invalid type: null, expected a string"},
        {"shell_change_password", {{"body", json::array({"o", "c", "n"})}}, ""},
        {"shell_change_password",
         {{"body", json::array({"o", "c"})}},
         pw + "invalid length 2, expected struct PasswordBody with 3 elements"},
        {"shell_change_password",
         {{"body", json::array({"o", "c", "n", "x"})}},
         pw + "invalid length 4, expected fewer elements in array"},
        {"shell_change_password",
         {{"body", "n"}},
         pw + "invalid type: string \"n\", expected struct PasswordBody"},
        {"shell_change_password",
         {{"body", nullptr}},
         pw + "invalid type: null, expected struct PasswordBody"},
        {"shell_register",
         {{"body", {{"email", "a"}, {"code", "1"}, {"password", "p"}, {"extra", 1}}}},
         ""},
        {"shell_register",
         {{"body", {{"email", "a"}, {"password", "p"}}}},
         reg + "missing field `code`"},
        {"shell_register", {{"body", json::array({"a", "1", "p"})}}, ""},
        {"shell_register",
         {{"body", json::array({"a", "1"})}},
         reg + "invalid length 2, expected struct RegisterBody with 4 elements"},
        {"shell_ack_explorer_upload", {{"paths", json::array()}}, ""},
        {"shell_ack_explorer_upload", json::object(),
         "invalid args `paths` for command `shell_ack_explorer_upload`: command "
         "shell_ack_explorer_upload "
         "missing required key paths"},
        {"shell_ack_explorer_upload",
         {{"paths", json::array({"/a", 1})}},
         "invalid args `paths` for command `shell_ack_explorer_upload`: invalid type: integer `1`, "
         "expected a "
         "string"},
        {"shell_ack_explorer_upload",
         {{"paths", "/a"}},
         "invalid args `paths` for command `shell_ack_explorer_upload`: invalid type: string "
         "\"/a\", expected a "
         "sequence"},
        {"shell_set_explorer_shell",
         {{"sidebar", true}, {"drives", false}},
         "invalid args `menu` for command `shell_set_explorer_shell`: command "
         "shell_set_explorer_shell missing "
         "required key menu"},
    };
    for (const auto& c : cases) {
        auto read = commands::read_args(spec(c.command), c.args);
        EXPECT_EQ(read ? std::string() : read.error(), c.error)
            << c.command << " " << c.args.dump();
    }
    auto pw_read =
        commands::read_args(spec("shell_change_password"), {{"body", {{"password", "n"}}}});
    ASSERT_TRUE(pw_read);
    EXPECT_EQ(pw_read->password_body().old_password, "");
    EXPECT_EQ(pw_read->password_body().code, "");
    auto reg_read = commands::read_args(
        spec("shell_register"), {{"body", {{"email", " a "}, {"code", "1"}, {"password", " p "}}}});
    ASSERT_TRUE(reg_read);
    EXPECT_EQ(reg_read->register_body().name, "");
    EXPECT_EQ(reg_read->register_body().password, " p ");  // nothing trimmed at this stage
}

TEST(Dispatcher, InvalidArgumentsStopTheBodyOfEitherKind) {
    TempDir data;
    ScopedEnv env("HARBEX_DATA_DIR", data.path().string());
    auto d = dispatcher();
    EXPECT_EQ(error_of(invoke(*d, kPage, "shell_set_sync_paused", {{"paused", "true"}})),
              "invalid args `paused` for command `shell_set_sync_paused`: invalid type: string "
              "\"true\", expected "
              "a boolean");
    EXPECT_EQ(error_of(invoke(*d, kPage, "shell_set_close_action", json::object())),
              "invalid args `action` for command `shell_set_close_action`: command "
              "shell_set_close_action "
              "missing required key action");
    EXPECT_FALSE(std::filesystem::exists(data / "close-action.txt"));
}

TEST(SettingsCommands, CloseActionExplorerShellNavAndCapabilities) {
    TempDir data;
    ScopedEnv env("HARBEX_DATA_DIR", data.path().string());
    ScopedEnv local("LOCALAPPDATA", std::nullopt);
    auto d = dispatcher();
    EXPECT_EQ(*invoke(*d, kPage, "shell_close_action"), "quit");
    EXPECT_EQ(error_of(invoke(*d, kPage, "shell_set_close_action", {{"action", "close"}})),
              "未知关闭动作");
    EXPECT_FALSE(std::filesystem::exists(data / "close-hint.txt"));
    EXPECT_EQ(*invoke(*d, kPage, "shell_set_close_action", {{"action", " minimize\n"}}), nullptr);
    EXPECT_EQ(harbex_test::read_file(data / "close-action.txt"), "minimize");
    EXPECT_EQ(harbex_test::read_file(data / "close-hint.txt"), "1");
    EXPECT_EQ(*invoke(*d, kPage, "shell_close_action"), "minimize");

    EXPECT_EQ(invoke(*d, kPage, "shell_explorer_shell")->dump(),
              R"({"sidebar":true,"drives":true,"menu":true})");
    EXPECT_EQ(*invoke(*d, kPage, "shell_set_explorer_shell",
                      {{"sidebar", false}, {"drives", true}, {"menu", false}}),
              nullptr);
    EXPECT_EQ(invoke(*d, kPage, "shell_explorer_shell")->dump(),
              R"({"sidebar":false,"drives":true,"menu":false})");

    EXPECT_EQ(*invoke(*d, kPage, "shell_take_nav"), nullptr);
    EXPECT_EQ(*invoke(*d, kPage, "shell_take_explorer_upload"), nullptr);
    EXPECT_EQ(invoke(*d, kPage, "shell_local_capabilities")->dump(), R"({"can_mount":false})");
    EXPECT_EQ(*invoke(*d, kPage, "shell_autostart"), true);
    auto status = invoke(*d, kPage, "shell_mount_status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->begin().key(), "can_mount");
    EXPECT_EQ((*status)["cache_limit"], 0);
}

TEST(LocalCommands, DropNotedWhileThePageWaitsIsTaken) {
    TempDir dir;
    harbex_test::write_file(dir / "a.txt", "hello");
    auto state = make_state();
    int pauses = 0;
    // The window notes the drop during the seventh pause (about 100 ms after the call).
    commands::Pause pause = [&](std::function<void()> next) {
        if (++pauses == 7)
            state->note_drop({dir / "a.txt"});
        next();
    };
    commands::Answer answer = fail("no answer");
    commands::take_drop(state, pause, [&](commands::Answer a) { answer = std::move(a); });
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(pauses, 7);
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_EQ((*answer)[0]["path"], "a.txt");
    EXPECT_EQ((*answer)[0]["token"].get<std::string>().size(), 32u);

    pauses = 0;
    commands::take_drop(
        state, [&](std::function<void()> next) { ++pauses, next(); },
        [&](commands::Answer a) { answer = std::move(a); });
    EXPECT_EQ(pauses, 20);  // 20 looks of 15 ms: about 300 ms without a drop
    EXPECT_EQ(*answer, json::array());
}

TEST(LocalCommands, ExplorerUploadIntoTheSyncFolder) {
    TempDir home, data, outside;
    ScopedEnv h("HOME", home.path().string());
    ScopedEnv d("HARBEX_DATA_DIR", data.path().string());
    ScopedEnv l("LOCALAPPDATA", std::nullopt);
    const auto root = product::sync_folder();
    std::filesystem::create_directories(root / "Projects");
    harbex_test::write_file(root / "Projects" / "plan.txt", "x");
    harbex_test::write_file(outside / "Thumbs.db", "junk");
    auto state = make_state();

    state->stage_upload((root / "Projects").string(), {root / "Projects" / "plan.txt"}, false);
    auto upload = commands::take_explorer_upload(*state);
    ASSERT_TRUE(upload) << upload.error();
    EXPECT_EQ((*upload)["parentId"], "0");
    EXPECT_EQ((*upload)["parentName"], "我的文件");
    EXPECT_EQ((*upload)["relative"], "Projects");
    EXPECT_EQ((*upload)["sources"], json::array({(root / "Projects" / "plan.txt").string()}));
    EXPECT_EQ((*upload)["overwrite"], false);
    EXPECT_EQ((*upload)["choose"], false);
    EXPECT_EQ((*upload)["entries"].size(), 1u);
    std::vector<std::string> keys;
    for (auto it = upload->begin(); it != upload->end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"parentId", "parentName", "relative", "entries",
                                              "sources", "overwrite", "choose"}));

    // A batch whose path is gone is queued again and met again.
    state->stage_upload((root / "Projects").string(), {outside / "gone.txt"}, true);
    EXPECT_EQ(error_of(commands::take_explorer_upload(*state)), "无法读取所选项目");
    EXPECT_EQ(error_of(commands::take_explorer_upload(*state)), "无法读取所选项目");
    state->take_explorer_paths();

    // Only junk: answered null and gone from the queue.
    state->stage_upload(std::string(state::kPickTarget), {outside / "Thumbs.db"}, false);
    EXPECT_EQ(*commands::take_explorer_upload(*state), nullptr);
    EXPECT_FALSE(state->take_explorer_paths());

    // The pick marker asks the page to choose, with the personal root as the parent.
    state->stage_upload(std::string(state::kPickTarget), {root / "Projects" / "plan.txt"}, true);
    auto chosen = commands::take_explorer_upload(*state);
    ASSERT_TRUE(chosen);
    EXPECT_EQ((*chosen)["choose"], true);
    EXPECT_EQ((*chosen)["relative"], "");
}

// ---- Window, version and small-setting commands ----

TEST(WindowCommands, NoWindowAnswersWindowMissingForEveryAction) {
    TempDir data;
    ScopedEnv env("HARBEX_DATA_DIR", data.path().string());
    auto d = dispatcher();
    // The window is looked for before the action is read (the real window: e2e/tray.e2e.mjs).
    for (const char* action : {"close", "Close", "minimize", "toggle-maximize", "maximize", ""})
        EXPECT_EQ(error_of(invoke(*d, kPage, "shell_window_action", {{"action", action}})),
                  "窗口不存在")
            << action;
    EXPECT_EQ(*invoke(*d, kPage, "shell_show"), nullptr);
}

TEST(SettingsCommands, VersionAutostartNotifyProductNameAndTenant) {
    TempDir data;
    ScopedEnv env("HARBEX_DATA_DIR", (data / "d").string());
    ScopedEnv local("LOCALAPPDATA", std::nullopt);
    auto d = dispatcher();
    const std::string bad_name = "产品名需为 1 到 16 个字，且能作为文件夹名";
    struct Case {
        const char* command;
        json args;
        std::string answer;  // "ok: " and the JSON answer, or the error text
    };
    const std::vector<Case> refused = {
        {"shell_app_version", json::object(), "ok: \"1.0.0（1）\""},
        {"shell_set_autostart", {{"enabled", true}}, "只有 Windows 会开机启动"},
        {"shell_set_autostart", {{"enabled", false}}, "只有 Windows 会开机启动"},
        {"shell_notify", {{"body", ""}}, "没有通知内容"},
        {"shell_notify", {{"body", " \n\t\u3000 "}}, "没有通知内容"},
        {"shell_notify", {{"body", " 同步已暂停 "}}, "ok: null"},  // handed on, raises nothing
        {"shell_set_product_name", {{"name", ""}}, bad_name},
        {"shell_set_product_name", {{"name", " \t "}}, bad_name},
        {"shell_set_product_name", {{"name", "一二三四五六七八九十一二三四五六七"}}, bad_name},
        {"shell_set_product_name", {{"name", "团队/云盘"}}, bad_name},
        {"shell_set_product_name", {{"name", "云盘."}}, bad_name},
        {"shell_set_product_name", {{"name", "con"}}, bad_name},
        {"shell_set_product_name", {{"name", "云\n盘"}}, bad_name},
        {"shell_remember_tenant", {{"tenantId", "4x"}}, "组织信息无效"},
        {"shell_remember_tenant", {{"tenantId", "1234567890123456789"}}, "组织信息无效"},
        {"shell_remember_tenant", {{"tenantId", "-1"}}, "组织信息无效"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(error_of(invoke(*d, kPage, c.command, c.args)), c.answer)
            << c.command << " " << c.args.dump();
    EXPECT_FALSE(std::filesystem::exists(data / "d"));  // nothing above wrote anything

    EXPECT_EQ(*invoke(*d, kPage, "shell_set_product_name",
                      {{"name", "  一二三四五六七八九十一二三四五六 "}}),
              nullptr);
    EXPECT_EQ(harbex_test::read_file(data / "d" / "product-name.txt"),
              "一二三四五六七八九十一二三四五六");
    EXPECT_EQ(*invoke(*d, kPage, "shell_set_product_name", {{"name", " 星河云 "}}), nullptr);
    EXPECT_EQ(product::current(), "星河云");
    EXPECT_EQ(error_of(invoke(*d, kPage, "shell_set_product_name", {{"name", "a:b"}})), bad_name);
    EXPECT_EQ(product::current(), "星河云");  // a refused name keeps the saved one

    EXPECT_EQ(*invoke(*d, kPage, "shell_remember_tenant", {{"tenantId", " 42\n"}}), nullptr);
    EXPECT_EQ(harbex_test::read_file(data / "d" / "update-tenant"), "42");
    EXPECT_EQ(*invoke(*d, kPage, "shell_remember_tenant", {{"tenantId", "  "}}), nullptr);
    EXPECT_FALSE(std::filesystem::exists(data / "d" / "update-tenant"));

    // A data folder that cannot be made.
    harbex_test::write_file(data / "file", "x");
    ScopedEnv broken("HARBEX_DATA_DIR", (data / "file" / "sub").string());
    auto name = error_of(invoke(*d, kPage, "shell_set_product_name", {{"name", "星河云"}}));
    EXPECT_TRUE(name.starts_with("无法保存产品名：")) << name;
    EXPECT_EQ(error_of(invoke(*d, kPage, "shell_remember_tenant", {{"tenantId", "42"}})),
              "无法保存组织信息");
}

// ---- Pause pushes ----

namespace {

using harbex_test::Fault;
using harbex_test::ReceivedRequest;
using harbex_test::Reply;

const Reply kNull = Reply::json(200, R"({"code":0,"message":"","data":null})");

// Pause and resume from the page against a loopback service that records each change when it
// answers it, so "recorded" is what the service believes, newest last.
class PausePushes : public ::testing::Test {
  protected:
    TempDir data;
    ScopedEnv env{"HARBEX_DATA_DIR", data.path().string()};
    // Before the server: a push still on its way when a test ends is recorded while the server
    // stops, so the record must outlive it.
    std::mutex mutex;
    std::vector<std::string> recorded;
    harbex_test::HttpFixture server;
    std::shared_ptr<state::ShellState> state;
    std::shared_ptr<commands::Dispatcher> d;

    void SetUp() override {
        sync_gate::GATE.with([](sync_gate::Gate& g) { g = sync_gate::Gate{}; });
        config::Config c;
        c.api_origin = server.url();
        c.bundle_id = "cn.morvale.harbex.desktop.commands-test";
        state = std::make_shared<state::ShellState>(c, *http::Client::create({}),
                                                    session::Tokens{"A1", "R1"}, "UA", "dv_test",
                                                    "Desktop", std::nullopt);
        // The refresh that follows a resume finds an empty drive.
        server.on("GET", "/harbex/api/v1/nodes/0/children",
                  Reply::json(200, R"({"code":0,"data":{"list":[],"has_more":false}})"));
        d = dispatcher(state);
    }
    void TearDown() override {
        sync_gate::GATE.with([](sync_gate::Gate& g) { g = sync_gate::Gate{}; });
    }

    // The service records each change as it answers it.
    void record_every_push() {
        server.on("POST", "/harbex/api/v1/sync/pause", [&](const ReceivedRequest&) {
            record("pause");
            return kNull;
        });
        server.on("POST", "/harbex/api/v1/sync/resume", [&](const ReceivedRequest&) {
            record("resume");
            return kNull;
        });
    }
    void record(const std::string& change) {
        std::lock_guard lock(mutex);
        recorded.push_back(change);
    }
    std::string last_recorded() {
        std::lock_guard lock(mutex);
        return recorded.empty() ? "" : recorded.back();
    }
    static std::string local() { return sync_gate::paused() ? "pause" : "resume"; }
    void set_paused(bool paused) {
        EXPECT_EQ(*invoke(*d, kPage, "shell_set_sync_paused", {{"paused", paused}}), nullptr);
    }
    // Bounded: true once the service's newest record is the local state.
    bool service_agrees() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (last_recorded() != local()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Ends paused: once the service has that, the background pushes and refreshes are done.
    void settle() {
        set_paused(true);
        EXPECT_TRUE(service_agrees());
    }
};

}  // namespace

TEST_F(PausePushes, AStalledPushHoldsTheNextOneAndTheNewestIsRecordedLast) {
    std::atomic<bool> first_answered{false}, overlapped{false};
    std::atomic<int> pauses{0};
    server.on("POST", "/harbex/api/v1/sync/pause", [&](const ReceivedRequest&) {
        if (pauses++ == 0) {
            Reply held = kNull;  // recorded by the test when it lets the reply go
            held.fault = Fault::stall_before_headers;
            return held;
        }
        record("pause");
        return kNull;
    });
    server.on("POST", "/harbex/api/v1/sync/resume", [&](const ReceivedRequest&) {
        overlapped = overlapped || !first_answered;
        record("resume");
        return kNull;
    });

    set_paused(true);  // answered before the service has heard of it
    ASSERT_TRUE(server.wait_for_stalled(1));
    EXPECT_TRUE(sync_gate::paused());
    set_paused(false);
    EXPECT_FALSE(sync_gate::paused());
    EXPECT_EQ(harbex_test::read_file(data / "sync-paused.txt"), "0");

    record("pause");
    first_answered = true;
    server.release_stalls();
    ASSERT_TRUE(service_agrees()) << last_recorded();
    EXPECT_FALSE(overlapped) << "the resume was sent while the pause was still on its way";
    ASSERT_TRUE(server.wait_for_requests(3));  // pause, resume, the refresh's listing
    auto log = server.requests();
    std::vector<std::string> order;
    for (const auto& r : log) {
        order.push_back(r.method + " " + r.path);
        if (r.method == "POST") {
            EXPECT_EQ(r.body, R"({"device_id":"dv_test"})");
            EXPECT_EQ(r.header("Authorization"), "Bearer A1");
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"POST /harbex/api/v1/sync/pause",
                                               "POST /harbex/api/v1/sync/resume",
                                               "GET /harbex/api/v1/nodes/0/children"}));
    settle();
}

TEST_F(PausePushes, SimultaneousChangesNeverLeaveTheServiceOpposite) {
    record_every_push();
    // Two pages' worth of changes at once: asynchronous bodies run side by side on the runtime.
    for (int round = 0; round < 60; ++round) {
        std::latch go(2);
        auto change = [&](bool paused) {
            go.arrive_and_wait();
            set_paused(paused);
        };
        std::thread a(change, true), b(change, false);
        a.join();
        b.join();
        ASSERT_TRUE(service_agrees())
            << "round " << round << ": local " << local() << ", service " << last_recorded();
        EXPECT_EQ(harbex_test::read_file(data / "sync-paused.txt"), local() == "pause" ? "1" : "0");
    }
    settle();
}

TEST_F(PausePushes, ABurstOfChangesEndsAsTheLastCallSays) {
    record_every_push();
    // Twenty changes issued together, as a page does without awaiting each; the last resumes.
    for (int round = 0; round < 30; ++round) {
        std::vector<std::future<commands::Answer>> answers;
        for (int i = 0; i < 20; ++i) {
            auto answer = std::make_shared<std::promise<commands::Answer>>();
            answers.push_back(answer->get_future());
            d->dispatch(kPage, "shell_set_sync_paused", {{"paused", i % 2 == 0}},
                        [answer](commands::Answer a) { answer->set_value(std::move(a)); });
        }
        for (auto& a : answers)
            EXPECT_EQ(*a.get(), nullptr);
        ASSERT_EQ(local(), "resume") << "round " << round;
        EXPECT_EQ(harbex_test::read_file(data / "sync-paused.txt"), "0") << "round " << round;
        ASSERT_TRUE(service_agrees()) << "round " << round << ": service " << last_recorded();
    }
    settle();
}

namespace {

// A credential store whose every call waits until the test lets it go, as a Secret Service
// behind a slow bus or an unlock prompt does.
class HeldStore : public session::CredentialStore {
  public:
    std::shared_future<void> released;
    std::atomic<int> calls{0};
    std::atomic<bool> on_caller_thread{false};
    std::thread::id caller = std::this_thread::get_id();
    // One bound for all calls, so a store held on the caller's thread costs seconds, not hours.
    std::chrono::steady_clock::time_point give_up =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    session::MemoryCredentialStore inner;

    explicit HeldStore(std::shared_future<void> r) : released(std::move(r)) {}
    Result<std::unique_ptr<session::CredentialEntry>> open(const std::string& service,
                                                           const std::string& account) override {
        ++calls;
        on_caller_thread = on_caller_thread || std::this_thread::get_id() == caller;
        released.wait_until(give_up);
        return inner.open(service, account);
    }
};

struct StoreSwap {
    explicit StoreSwap(std::shared_ptr<session::CredentialStore> s) { session::set_store(s); }
    ~StoreSwap() { session::set_store(nullptr); }
};

}  // namespace

TEST(AccountCommands, TheRememberedLoginIsReadAndWrittenOffTheDispatchThread) {
    std::promise<void> release;
    auto store = std::make_shared<HeldStore>(release.get_future().share());
    StoreSwap swap(store);
    auto d = dispatcher();

    auto saved = std::make_shared<std::promise<commands::Answer>>();
    auto answer = saved->get_future();
    d->dispatch(kPage, "shell_remember_login", {{"email", " a@b.c "}, {"password", "pw"}},
                [](commands::Answer) {});
    d->dispatch(kPage, "shell_saved_login", json::object(),
                [saved](commands::Answer a) { saved->set_value(std::move(a)); });
    // Both dispatches returned while the store is still held: nothing waited on this thread.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    release.set_value();
    auto view = answer.get();
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(*view, (json{{"email", "a@b.c"}, {"password", "pw"}}));
    EXPECT_FALSE(store->on_caller_thread);
}

TEST(AccountCommands, ABurstOfRemembersIsBoundedAndEveryCallAnswered) {
    std::promise<void> release;
    auto store = std::make_shared<HeldStore>(release.get_future().share());
    StoreSwap swap(store);
    auto d = dispatcher();
    std::vector<std::future<commands::Answer>> answers;
    for (int i = 0; i < 1000; ++i) {
        auto p = std::make_shared<std::promise<commands::Answer>>();
        answers.push_back(p->get_future());
        d->dispatch(kPage, "shell_remember_login",
                    {{"email", "u" + std::to_string(i) + "@b.c"}, {"password", "pw"}},
                    [p](commands::Answer a) { p->set_value(std::move(a)); });
    }
    release.set_value();
    int saved = 0, busy = 0;
    for (auto& a : answers) {
        auto got = a.get();
        if (got)
            ++saved;
        else if (got.error() == "系统安全存储正忙，请稍后再试")
            ++busy;
        else
            ADD_FAILURE() << got.error();
    }
    EXPECT_EQ(saved + busy, 1000);
    EXPECT_LE(store->calls.load(), 40);  // one running, a bounded few waiting
    EXPECT_GE(saved, 1);
}

// A burst of reads of the remembered login while the store is slow: every call gets the login,
// from one read of the store, and a read asked for after a write sees that write.
TEST(AccountCommands, ABurstOfSavedLoginReadsSharesOneRead) {
    std::promise<void> release;
    auto store = std::make_shared<HeldStore>(release.get_future().share());
    StoreSwap swap(store);
    auto d = dispatcher();
    d->dispatch(kPage, "shell_remember_login", {{"email", "a@b.c"}, {"password", "pw"}},
                [](commands::Answer) {});
    auto burst = [&] {
        std::vector<std::future<commands::Answer>> answers;
        for (int i = 0; i < 1000; ++i) {
            auto p = std::make_shared<std::promise<commands::Answer>>();
            answers.push_back(p->get_future());
            d->dispatch(kPage, "shell_saved_login", json::object(),
                        [p](commands::Answer a) { p->set_value(std::move(a)); });
        }
        return answers;
    };
    auto first = burst();
    d->dispatch(kPage, "shell_remember_login", {{"email", "x@y.z"}, {"password", "pw2"}},
                [](commands::Answer) {});
    auto second = burst();
    release.set_value();
    for (auto& a : first) {
        auto got = a.get();
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, (json{{"email", "a@b.c"}, {"password", "pw"}}));
    }
    for (auto& a : second) {
        auto got = a.get();
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, (json{{"email", "x@y.z"}, {"password", "pw2"}}));
    }
    EXPECT_LE(store->calls.load(), 8);  // two writes, two reads, and what each opens
}

// A keyring locked at start: the card's read of the remembered login asks once; a card that
// asks again (shown anew) is told at once, without a second prompt, until the user signs in or
// a login is remembered. Once the store answers, the session it kept is restored.
TEST(AccountCommands, AKeyringLockedAtStartAsksOnceAndRestoresTheSession) {
    struct CountedStore : session::MemoryCredentialStore {
        std::atomic<int> opens{0};
        Result<std::unique_ptr<session::CredentialEntry>> open(
            const std::string& service, const std::string& account) override {
            ++opens;
            return MemoryCredentialStore::open(service, account);
        }
    };
    auto store = std::make_shared<CountedStore>();
    StoreSwap swap(store);
    const std::string service = config::Config::from_env().bundle_id;
    store->put(service, "session", R"({"access":"kept-a","refresh":"kept-r"})");
    store->put(service, "login", R"({"email":"a@b.c","password":"pw"})");
    auto state = make_state();
    state->note_session_unread();
    auto d = dispatcher(state);

    store->set_faults({.read = std::string(session::kKeyringLocked)});
    // The page, finding no session, ends it: the stored one, never read, is left alone.
    state->clear_tokens();
    state->settle_store();
    EXPECT_EQ(store->removes(), 0);
    const int before = store->opens.load();
    EXPECT_EQ(error_of(invoke(*d, kPage, "shell_saved_login")), session::kKeyringLocked);
    EXPECT_EQ(error_of(invoke(*d, kPage, "shell_saved_login")), session::kKeyringLocked);
    EXPECT_EQ(store->opens.load(), before + 1);  // one read, so one prompt
    EXPECT_FALSE(state->vault.current());

    // The user unlocked the keyring (from its own prompt, on 登录's or another program's).
    store->set_faults({});
    ASSERT_TRUE(
        invoke(*d, kPage, "shell_remember_login", {{"email", "a@b.c"}, {"password", "pw"}}));
    auto view = invoke(*d, kPage, "shell_saved_login");
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(*view, (json{{"email", "a@b.c"}, {"password", "pw"}, {"signed_in", true}}));
    EXPECT_EQ(state->vault.current(), (session::Tokens{"kept-a", "kept-r"}));
    auto again = invoke(*d, kPage, "shell_saved_login");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->contains("signed_in"));  // restored once
}

TEST(AccountCommands, AHugeLoginIsNotRemembered) {
    auto store = std::make_shared<session::MemoryCredentialStore>();
    StoreSwap swap(store);
    auto d = dispatcher();
    const std::string service = config::Config::from_env().bundle_id;
    ASSERT_TRUE(
        invoke(*d, kPage, "shell_remember_login", {{"email", "a@b.c"}, {"password", "old"}}));
    const std::string max_email = std::string(314, 'a') + "@b.c.d";  // 320 bytes
    struct Case {
        std::string email, password;
        bool kept;
    };
    for (const auto& c :
         std::vector<Case>{{max_email, std::string(1024, 'p'), true},
                           {max_email + "x", "pw", false},
                           {"a@b.c", std::string(1025, 'p'), false},
                           {std::string(10 << 20, 'e'), std::string(10 << 20, 'p'), false}}) {
        auto done = invoke(*d, kPage, "shell_remember_login",
                           {{"email", c.email}, {"password", c.password}});
        if (c.kept) {
            EXPECT_TRUE(done) << done.error();
            continue;
        }
        EXPECT_EQ(error_of(done), "邮箱或密码太长，无法记住");
    }
    // The last login that fits is what stays remembered.
    auto view = invoke(*d, kPage, "shell_saved_login");
    ASSERT_TRUE(view);
    EXPECT_EQ((*view)["email"], max_email);
    EXPECT_EQ((*view)["password"], std::string(1024, 'p'));
}

TEST(Dispatcher, ErrorTextsEchoOnlyAShortPrefixOfTheValue) {
    auto d = dispatcher();
    const std::string huge(10 << 20, 'x');
    auto wrong_type = error_of(invoke(*d, kPage, "shell_set_sync_paused", {{"paused", huge}}));
    EXPECT_EQ(wrong_type,
              "invalid args `paused` for command `shell_set_sync_paused`: invalid "
              "type: string \"" +
                  std::string(39, 'x') + "…, expected a boolean");
    auto unknown = error_of(invoke(*d, kPage, huge));
    EXPECT_EQ(unknown, "Command " + std::string(40, 'x') + "… not allowed by ACL");
    const Caller frame{"main", "http://127.0.0.1:17321/harbex/frame.html", false};
    EXPECT_LT(error_of(invoke(*d, frame, huge)).size(), 100u);
    // Characters are never split, and a short value comes back whole.
    std::string wide;
    for (int i = 0; i < 50; ++i)
        wide += "云";
    EXPECT_EQ(commands::echoed(wide), wide.substr(0, 40 * 3) + "…");
    EXPECT_EQ(commands::echoed("shell_x"), "shell_x");
    EXPECT_EQ(error_of(invoke(*d, kPage, "shell_x")), "Command shell_x not allowed by ACL");
    EXPECT_EQ(error_of(invoke(*d, kPage, "shell_set_sync_paused", {{"paused", 1e300}})),
              "invalid args `paused` for command `shell_set_sync_paused`: invalid type: floating "
              "point `1e+300`, expected a boolean");
}
