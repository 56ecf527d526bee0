// The close-action files of the main window, the wire between the relay and the dispatcher, and
// the content rules of its web view.
// The real window is driven end to end by e2e/window.e2e.mjs.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/bridge.hpp"
#include "shell/page_rules.hpp"
#include "shell/window.hpp"
#include "support/env.hpp"

using namespace harbex_desktop;
using harbex_test::ScopedEnv;
using harbex_test::TempDir;

TEST(CloseAction, MinimiseOnlyForTheExactWordTrimmed) {
    TempDir data;
    ScopedEnv env("HARBEX_DATA_DIR", data.path().string());
    EXPECT_TRUE(window::close_action());  // no file: quit
    struct Case {
        const char* content;
        bool quit;
    };
    for (const Case& c : std::vector<Case>{{" minimize\n", false},
                                           {"minimize", false},
                                           {"Minimize", true},
                                           {"quit", true},
                                           {"minimise", true},
                                           {"", true}}) {
        harbex_test::write_file(data / "close-action.txt", c.content);
        EXPECT_EQ(window::close_action(), c.quit) << '"' << c.content << '"';
    }
}

TEST(CloseAction, SavingEndsTheFirstCloseQuestion) {
    TempDir data;
    ScopedEnv env("HARBEX_DATA_DIR", (data / "new" / "folder").string());
    EXPECT_TRUE(window::close_hint_pending());
    auto refused = window::set_close_action("close");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "未知关闭动作");
    EXPECT_FALSE(std::filesystem::exists(data / "new"));
    EXPECT_TRUE(window::set_close_action("  quit \t"));
    EXPECT_EQ(harbex_test::read_file(data / "new" / "folder" / "close-action.txt"), "quit");
    EXPECT_EQ(harbex_test::read_file(data / "new" / "folder" / "close-hint.txt"), "1");
    EXPECT_FALSE(window::close_hint_pending());
}

TEST(CloseAction, AHintThatIsAFolderStillAsks) {
    TempDir data;
    ScopedEnv env("HARBEX_DATA_DIR", data.path().string());
    std::filesystem::create_directory(data / "close-hint.txt");
    EXPECT_TRUE(window::close_hint_pending());
    // The action is saved although the hint cannot be written; the question stays pending.
    EXPECT_TRUE(window::set_close_action("minimize"));
    EXPECT_FALSE(window::close_action());
    EXPECT_TRUE(window::close_hint_pending());
}

TEST(CloseAction, AFolderThatCannotBeMadeIsReported) {
    TempDir data;
    harbex_test::write_file(data / "file", "x");
    ScopedEnv env("HARBEX_DATA_DIR", (data / "file" / "sub").string());
    auto saved = window::set_close_action("quit");
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("无法保存关闭动作: ")) << saved.error();
}

TEST(BridgeWire, CallsAnswersAndEvents) {
    auto call = bridge::read_call(R"({"cmd":"shell_login","args":{"email":"a"},"top":true})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->command, "shell_login");
    EXPECT_EQ(call->args["email"], "a");
    EXPECT_TRUE(call->top_frame);
    for (const char* bad :
         {"", "[]", R"({"cmd":"c"})", R"({"top":true})", R"({"cmd":"c","top":"yes"})"})
        EXPECT_FALSE(bridge::read_call(bad)) << bad;
    // An over-long call is refused by its length, before its JSON is read at all.
    const std::string password(10 * 1024 * 1024, 'p');
    const std::string long_call =
        R"({"cmd":"shell_remember_login","args":{"email":"a","password":")" + password +
        R"("},"top":true})";
    auto huge = bridge::read_call(long_call);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), "invalid args `args` for command `shell_remember_login`: message of " +
                                std::to_string(long_call.size()) + " bytes, expected at most " +
                                std::to_string(bridge::kMaxCallBytes));
    auto headless = bridge::read_call("[" + password + "]");
    ASSERT_FALSE(headless);
    EXPECT_EQ(headless.error(), "操作失败");
    // Far below the limit: thousands of uploaded paths are an ordinary call.
    std::string paths;
    for (int i = 0; i < 5000; ++i)
        paths += std::string(i ? "," : "") + "\"/home/someone/汀岚云盘/资料/" +
                 std::string(200, 'x') + "\"";
    ASSERT_TRUE(bridge::read_call(R"({"cmd":"shell_ack_explorer_upload","args":{"paths":[)" +
                                  paths + R"(]},"top":true})"));
    // A command that is not a name is read by its JSON text, so the dispatcher can refuse it.
    for (auto [cmd, name] :
         {std::pair{"1", "1"}, {"null", "null"}, {R"({"a":[2]})", R"({"a":[2]})"}}) {
        auto odd = bridge::read_call(std::string(R"({"cmd":)") + cmd + R"(,"top":true})");
        ASSERT_TRUE(odd) << cmd;
        EXPECT_EQ(odd->command, name);
    }

    EXPECT_EQ(bridge::answer_text(commands::json{{"ok", true}}),
              R"({"ok":true,"value":{"ok":true}})");
    EXPECT_EQ(bridge::answer_text(fail("未登录")), R"({"ok":false,"error":"未登录"})");

    // The payload travels as one string literal: nothing in it can end the script.
    const std::string script =
        bridge::event_script("harbex-shell-command", {{"cmd", "\")</script>\u2028x"}});
    EXPECT_EQ(
        script,
        R"(window.__harbexRelay&&window.__harbexRelay.emit("{\"event\":\"harbex-shell-command\",\"payload\":{\"cmd\":\"\\\")</script>\u2028x\"}}"))");
    EXPECT_EQ(
        bridge::event_script("harbex-explorer-upload", nullptr),
        R"(window.__harbexRelay&&window.__harbexRelay.emit("{\"event\":\"harbex-explorer-upload\"}"))");
}

TEST(WebRoot, NoResourceFolderBesideTheBuildOutput) {
    // The test binaries lie in the build tree, which has no share/harbex-desktop folder.
    EXPECT_FALSE(window::web_root().has_value());
}

// The window's content rules: every cookie held back and loopback refused, then lifted for the
// service's origins (cookies still held back) and, last, for the shell's own listeners, whose
// document origin alone the top frame may not show.
TEST(PageRules, LoopbackRefusedButTheShellsListenersAndTheService) {
    const auto rules = nlohmann::json::parse(window::page_rules(
        {"HTTP://127.0.0.1:17330/", "https://svc.example:443", "not an origin", "ftp://x"}));
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& r : rules)
        seen.emplace_back(r["trigger"]["url-filter"].get<std::string>(),
                          r["action"]["type"].get<std::string>());
    ASSERT_GE(seen.size(), 10u);
    EXPECT_EQ(seen.front(), (std::pair<std::string, std::string>{".*", "block-cookies"}));
    auto index_of = [&](const std::string& filter, const std::string& action) {
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (seen[i].first == filter && seen[i].second == action)
                return static_cast<long>(i);
        return -1L;
    };
    const long loopback = index_of(R"(^[^:]+://([^/]*@)?127\.[0-9]+\.[0-9]+\.[0-9]+[:/])", "block");
    const long service = index_of(R"(^http://127\.0\.0\.1:17330/)", "ignore-previous-rules");
    const long service_ws = index_of(R"(^ws://127\.0\.0\.1:17330/)", "ignore-previous-rules");
    const long service_cookies = index_of(R"(^http://127\.0\.0\.1:17330/)", "block-cookies");
    const long remote = index_of(R"(^https://svc\.example/)", "ignore-previous-rules");
    const long documents = index_of(R"(^http://127\.0\.0\.2:17322/)", "ignore-previous-rules");
    const long top_frame = index_of(".*", "block");
    const long app = index_of(R"(^http://127\.0\.0\.1:17321/)", "ignore-previous-rules");
    const long app_ws = index_of(R"(^ws://127\.0\.0\.1:17321/)", "ignore-previous-rules");
    for (long at : {loopback, service, service_ws, service_cookies, remote, documents, top_frame,
                    app, app_ws})
        EXPECT_GE(at, 0);
    EXPECT_LT(loopback, service);
    EXPECT_LT(service, service_cookies);
    EXPECT_LT(service_cookies, documents);
    EXPECT_LT(documents, top_frame);
    EXPECT_LT(top_frame, app);
    EXPECT_EQ(rules[top_frame]["trigger"]["load-context"], nlohmann::json::array({"top-frame"}));
    EXPECT_EQ(rules[top_frame]["trigger"]["resource-type"], nlohmann::json::array({"document"}));
    // Nothing of what could not be read as a service origin.
    for (const auto& [filter, action] : seen) {
        EXPECT_EQ(filter.find("ftp"), std::string::npos);
        EXPECT_EQ(filter.find("not"), std::string::npos);
    }
    EXPECT_EQ(window::rule_literal("http://[::1]:8.0/a?b"), R"(http://\[::1\]:8\.0/a\?b)");
}
