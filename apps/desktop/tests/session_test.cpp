// The session's stored forms and keychain operations over an in-memory credential store with
// injected failures, and the shared state's save/clear of the session.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/credential_store.hpp"
#include "core/session.hpp"
#include "core/state.hpp"

using namespace harbex_desktop;
using session::MemoryCredentialStore;
using session::SavedLogin;
using session::Tokens;

namespace {

// Checks how sessions and remembered logins are turned into JSON and back, and how the session
// functions behave when the store fails. An in-memory store takes the place of the system one:
// tests plant raw text in it, inject faults by operation and count writes. The last tests cover
// the vault, which holds the current token pair for several threads, and the shell state, which
// keeps vault and store in step. Text planted with put bypasses the session code, which is how
// items written by something else are imitated.
const std::string kService = "cn.morvale.harbex.desktop";

// Installs a store for the length of one test. GoogleTest builds a new fixture object for each
// test, so every test starts with an empty store and no faults, and the reset in TearDown keeps
// the store from reaching later tests.
class SessionStore : public ::testing::Test {
  protected:
    void SetUp() override { session::set_store(store); }
    void TearDown() override { session::set_store(nullptr); }

    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
};

}  // namespace

TEST(SessionJson, WritesCompactMembersInOrder) {
    EXPECT_EQ(*session::to_json(Tokens{"a.b.c", "r\"1\\"}),
              R"({"access":"a.b.c","refresh":"r\"1\\"})");
    EXPECT_EQ(*session::to_json(SavedLogin{"张三@例子.cn", " pass "}),
              R"({"email":"张三@例子.cn","password":" pass "})");
    // Text that is not UTF-8 cannot be written, and the failure does not quote it.
    auto bad =
        session::to_json(Tokens{"tok\xff"
                                "secret",
                                "r"});
    ASSERT_FALSE(bad.ok());
    // Part of the token must not show up in the error, since error texts may be displayed or
    // logged.
    EXPECT_EQ(bad.error().find("secret"), std::string::npos);
}

TEST(SessionJson, ReadingRules) {
    struct Case {
        std::string text;
        std::optional<Tokens> want;
    };
    // The accepted forms are an object with both members as strings, in either order, or an array
    // of exactly two strings. Unknown members are ignored, even with duplicates inside them, but a
    // repeated known member is refused. White space may surround the value and nothing else may
    // follow it. Empty strings pass, so this step judges form and not usefulness.
    const std::vector<Case> cases = {
        {R"({"access":"a","refresh":"r"})", Tokens{"a", "r"}},
        {" \n\t{\"refresh\":\"r\",\"access\":\"a\"}\r\n ", Tokens{"a", "r"}},
        {R"({"access":"a","refresh":"r","extra":{"x":1,"x":2},"n":null})", Tokens{"a", "r"}},
        {R"(["a","r"])", Tokens{"a", "r"}},
        {R"({"access":"","refresh":""})", Tokens{"", ""}},
        {R"({"access":" a ","refresh":"r"})", Tokens{" a ", "r"}},
        {R"({"access":"a","refresh":"r","access":"b"})", std::nullopt},
        {R"({"access":"a","refresh":"r"} x)", std::nullopt},
        {R"({"access":"a","refresh":"r"}{})", std::nullopt},
        {R"({"access":"a"})", std::nullopt},
        {R"({"access":"a","refresh":null})", std::nullopt},
        {R"({"access":"a","refresh":5})", std::nullopt},
        {R"(["a"])", std::nullopt},
        {R"(["a","r","x"])", std::nullopt},
        {R"(["a",1])", std::nullopt},
        {R"("just a string")", std::nullopt},
        {"", std::nullopt},
        {"{\"access\":\"a\xff\",\"refresh\":\"r\"}", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(session::tokens_from_json(c.text), c.want) << c.text;
    // Logins follow the same rules: the array form is read in member order, and a repeated member
    // is refused.
    EXPECT_EQ(session::login_from_json(R"(["me@x.cn","pw"])"), (SavedLogin{"me@x.cn", "pw"}));
    EXPECT_FALSE(session::login_from_json(R"({"email":"me","email":"you","password":"p"})"));
}

TEST_F(SessionStore, LoadsWhatWasSaved) {
    EXPECT_FALSE(session::load(kService));
    ASSERT_TRUE(session::save(kService, {"acc", "ref"}).ok());
    // Reads the raw item, so the stored text itself is checked and not only the round trip.
    EXPECT_EQ(store->get(kService, "session"), R"({"access":"acc","refresh":"ref"})");
    EXPECT_EQ(session::load(kService), (Tokens{"acc", "ref"}));
    // Items are kept apart by service name.
    EXPECT_FALSE(session::load("another.service"));
    session::remove(kService);
    EXPECT_FALSE(store->get(kService, "session"));
    session::remove(kService);  // nothing there: no effect
    EXPECT_FALSE(session::load(kService));
}

TEST_F(SessionStore, UnreadableItemIsNoSessionAndStaysAsItIs) {
    for (const char* text :
         {R"("bare")", R"({"access":"a"})", R"({"access":"a","refresh":"r"} tail)"}) {
        // put does not count as a write, which is why the counter can still be 0 after the loop.
        store->put(kService, "session", text);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(session::load(kService)) << text;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(store->get(kService, "session"), text);
    }
    EXPECT_EQ(store->writes(), 0);
}

TEST_F(SessionStore, StoreFailures) {
    // Opening fails: nothing is printed on load; saving names the store's reason.
    store->set_faults({.open = "no secret service"});
    ::testing::internal::CaptureStderr();
    // With no store to open, loading quietly means signed out; only the saves below report the
    // reason.
    EXPECT_FALSE(session::load(kService));
    EXPECT_FALSE(session::load_login(kService));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    auto saved = session::save(kService, {"a", "r"});
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "无法打开系统安全存储: no secret service");
    EXPECT_EQ(session::save_login(kService, "me@x.cn", "pw").error(),
              "无法打开系统安全存储: no secret service");
    // remove returns nothing, so a store that cannot be opened must simply be survived.
    session::remove(kService);  // ignored

    // A failing read is printed once, and reads as nothing.
    store->put(kService, "session", R"({"access":"a","refresh":"r"})");
    store->put(kService, "login", R"({"email":"me","password":"p"})");
    // Setting faults replaces the whole set: the open fault is gone, so the loads now get as far
    // as the read.
    store->set_faults({.read = "locked"});
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(session::load(kService));
    EXPECT_FALSE(session::load_login(kService));
    // Each load prints one line, with its own wording for the session and for the login.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "读取系统安全存储失败: locked\n读取已记住的账号失败: locked\n");
    // The page is told only of a store left locked: that one the user can mend.
    ::testing::internal::CaptureStderr();
    // Unlike load_login, find_login can return an error. The plain text "locked" is an ordinary
    // failure and still reads as no login; the exact kKeyringLocked text set next is what gets
    // passed on.
    auto other = session::find_login(kService);
    ASSERT_TRUE(other.ok());
    EXPECT_FALSE(*other);
    store->set_faults({.read = std::string(session::kKeyringLocked)});
    auto locked = session::find_login(kService);
    ASSERT_FALSE(locked.ok());
    EXPECT_EQ(locked.error(), session::kKeyringLocked);
    ::testing::internal::GetCapturedStderr();

    store->set_faults({.write = "denied", .remove = "denied"});
    // The two saves fail at the same step but put different words before the store's reason.
    EXPECT_EQ(session::save(kService, {"a2", "r2"}).error(), "无法写入系统安全存储: denied");
    EXPECT_EQ(session::save_login(kService, "me@x.cn", "pw").error(), "无法记住账号: denied");
    session::remove(kService);
    store->set_faults({});
    // The pair planted earlier is still there: neither the failed save nor the failed removal
    // touched it.
    EXPECT_EQ(session::load(kService), (Tokens{"a", "r"}));

    // The faults are cleared by now, so this failure comes from the byte that is not UTF-8 and not
    // from the store.
    auto bad = session::save(kService, {"a\xff", "r"});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().rfind("会话序列化失败: ", 0), 0u) << bad.error();
}

TEST_F(SessionStore, RememberedLogin) {
    // Trimming covers the ideographic space U+3000 and the line break as well as ordinary spaces;
    // the password is left alone.
    ASSERT_TRUE(session::save_login(kService, "\u3000 me@x.cn \n", " secret ").ok());
    EXPECT_EQ(store->get(kService, "login"), R"({"email":"me@x.cn","password":" secret "})");
    EXPECT_EQ(session::load_login(kService), (SavedLogin{"me@x.cn", " secret "}));

    // Remembers the count to show that a blank address or an empty password is refused before
    // anything is written.
    int writes = store->writes();
    EXPECT_EQ(session::save_login(kService, "   ", "pw").error(), "没有可记住的账号");
    EXPECT_EQ(session::save_login(kService, "me@x.cn", "").error(), "没有可记住的账号");
    EXPECT_EQ(store->writes(), writes);
    EXPECT_EQ(
        session::save_login(kService, "me@x.cn", "p\xff").error().rfind("账号序列化失败: ", 0), 0u);

    // Stored by someone else: a blank address or an empty password is no login; a stored
    // address is returned as it stands.
    for (const char* text :
         {R"({"email":"  ","password":"p"})", R"({"email":"me","password":""})"}) {
        store->put(kService, "login", text);
        EXPECT_FALSE(session::load_login(kService)) << text;
    }
    // Trimming belongs to saving. Loading refuses a blank address but does not alter one that has
    // text in it.
    store->put(kService, "login", R"({"email":" me ","password":"p"})");
    EXPECT_EQ(session::load_login(kService), (SavedLogin{" me ", "p"}));
}

TEST(Vault, SlotAndRefreshLock) {
    session::Vault vault;
    EXPECT_FALSE(vault.current());
    EXPECT_FALSE(vault.access());
    vault.set({"a", "r"});
    EXPECT_EQ(vault.current(), (Tokens{"a", "r"}));
    EXPECT_EQ(vault.access(), "a");

    // Readers see one pair or the other, never a mixture.
    std::atomic<bool> stop{false}, mixed{false};
    std::thread reader([&] {
        while (!stop) {
            auto t = vault.current();
            // The writer gives both halves the same number, so a17 with r17 compares 17 to 17,
            // while a17 with r18 would reveal a torn pair. The check for a value comes first
            // because current returns an optional.
            if (t && t->access.substr(1) != t->refresh.substr(1))
                mixed = true;
        }
    });
    for (int i = 0; i < 20000; ++i)
        vault.set({"a" + std::to_string(i), "r" + std::to_string(i)});
    // The reader loops until this is set, so joining before it would never return.
    stop = true;
    reader.join();
    EXPECT_FALSE(mixed);

    // The refresh lock admits one holder at a time.
    int inside = 0, most = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                std::lock_guard hold(vault.refresh_lock());
                // inside and most are plain integers guarded only by the lock under test. A second
                // holder could raise inside to 2, and most would keep that value.
                most = std::max(most, ++inside);
                --inside;
            }
        });
    for (auto& w : workers)
        w.join();
    // Read after the joins, when no worker can still change it.
    EXPECT_EQ(most, 1);
    vault.clear();
    EXPECT_FALSE(vault.current());
}

TEST_F(SessionStore, ShellStateSavesToTheStoreFirst) {
    auto client = http::Client::create({});
    ASSERT_TRUE(client.ok());
    config::Config cfg;
    cfg.bundle_id = kService;
    // The state starts with the old pair in its vault only; nothing has been saved to the store
    // yet.
    state::ShellState shell(cfg, *client, Tokens{"old", "old-r"}, "UA", "dv_1", "host", {});

    store->set_faults({.write = "denied"});
    // The sign-in that waits for the write says what came of it; no line claims it is kept.
    ::testing::internal::CaptureStderr();
    auto failed = shell.save_tokens({"new", "new-r"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "无法写入系统安全存储: denied");
    // The store is written first, so a refused write leaves the old pair in use and the vault
    // never holds a pair the sign-in reported as not saved.
    EXPECT_EQ(shell.vault.current(), (Tokens{"old", "old-r"}));

    store->set_faults({});
    ASSERT_TRUE(shell.save_tokens({"new", "new-r"}).ok());
    EXPECT_EQ(shell.vault.current(), (Tokens{"new", "new-r"}));
    EXPECT_EQ(session::load(kService), (Tokens{"new", "new-r"}));

    // Ending the session clears the vault even when the store cannot delete the item.
    shell.note_drop({"/tmp/x"});
    // Signing out differs from saving: the vault and the pending drop are cleared although the
    // store refuses the removal.
    store->set_faults({.remove = "denied"});
    shell.clear_tokens();
    EXPECT_FALSE(shell.vault.current());
    EXPECT_FALSE(shell.drop_pending());
    store->set_faults({});
    // The vault is already empty, yet a second clear still removes the item left behind.
    // settle_store comes before the look into the store, so the check does not depend on
    // clear_tokens having finished the removal by itself.
    shell.clear_tokens();
    shell.settle_store();
    EXPECT_FALSE(store->get(kService, "session"));
}
