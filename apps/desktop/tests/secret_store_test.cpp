// The Secret Service store against a real gnome-keyring daemon. Run inside
// `dbus-run-session -- scripts/with-desktop`, which starts and unlocks the keyring.

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/session.hpp"
#include "platform/sys/secret_store.hpp"
#include "support/env.hpp"

using namespace harbex_desktop;

namespace {

// Checks the credential entries and the session functions built on them against a live Secret
// Service. Values written through an entry are read back through it and also through a plain
// libsecret lookup, which shows what another program would find. One test locks the default
// collection over D-Bus for a scope, and the last starts this same binary again as a child with a
// different bus address. The tests share one real keyring and one service name, so they write or
// remove the session item before relying on its state.
const std::string kService = "cn.morvale.harbex.desktop";

// Tells only that an address is set, not that a bus answers there or that a keyring is on it. With
// a dead address the tests run and fail instead of being skipped.
bool have_session_bus() {
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper alone and the test would go on.
#define REQUIRE_BUS()        \
    if (!have_session_bus()) \
    GTEST_SKIP() << "needs dbus-run-session -- scripts/with-desktop"

// What another Secret Service client sees: looked up by the two attributes alone, whatever
// schema wrote the item.
std::optional<std::string> lookup_by_attributes(const std::string& service,
                                                const std::string& account) {
    // The table has no destroy functions, so it borrows its keys and values and the unref below
    // frees the table alone. The borrowed strings need to live only until the synchronous lookup
    // returns.
    GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attrs, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    GError* error = nullptr;
    // The first null is the schema, which leaves the two attributes as the whole condition of the
    // match.
    gchar* secret = secret_password_lookupv_sync(nullptr, attrs, nullptr, &error);
    g_hash_table_unref(attrs);
    if (error)
        g_error_free(error);
    // No match gives null without an error. A failed lookup also ends here, so nullopt means
    // either of the two.
    if (!secret)
        return std::nullopt;
    // Copied first, because the libsecret buffer must go back through secret_password_free, which
    // also wipes it.
    std::string text = secret;
    secret_password_free(secret);
    return text;
}

// Opens an entry that is used after the temporary store object is gone. Fatal assertions cannot
// stand in a function that returns a value, so a failed open is recorded with EXPECT and null is
// returned; a test that goes on using the entry asserts it first.
std::unique_ptr<session::CredentialEntry> entry(const std::string& account) {
    auto opened = platform::SecretServiceStore().open(kService, account);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
    return opened.ok() ? std::move(*opened) : nullptr;
}

// Returns a reply the caller must unref, or null after recording a test failure with the D-Bus
// message. A floating args value is consumed by the call, so callers do not free what they pass.
// The call gives up after 10000 ms.
GVariant* call_secrets(GDBusConnection* bus, const char* path, const char* interface,
                       const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method, args,
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    EXPECT_TRUE(reply) << method << ": " << (error ? error->message : "");
    g_clear_error(&error);
    return reply;
}

// The default collection locked for the test's length, as a user's screen lock leaves it; then
// unlocked again with the keyring's password (scripts/with-desktop's "test"), without a prompt.
class LockedKeyring {
  public:
    // Resolves the "default" alias to the collection's own path and keeps it, since the destructor
    // must unlock the same collection. If the alias cannot be read, path_ stays empty and the
    // destructor skips the unlocking.
    LockedKeyring() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        GVariant* alias =
            call_secrets(bus_, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                         "ReadAlias", g_variant_new("(s)", "default"));
        if (!alias)
            return;
        const gchar* path = nullptr;
        // "&o" lends a pointer into the reply, so the path is copied into path_ before the reply
        // is released.
        g_variant_get(alias, "(&o)", &path);
        path_ = path;
        g_variant_unref(alias);
        const gchar* paths[] = {path_.c_str()};
        if (GVariant* locked =
                call_secrets(bus_, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                             "Lock", g_variant_new("(@ao)", g_variant_new_objv(paths, 1))))
            g_variant_unref(locked);
    }
    // Runs at the end of the scope even when a failed ASSERT returns early, so that later tests do
    // not meet a locked keyring. The password must be handed over inside a Secret Service session;
    // "plain" opens one without encryption, which takes an empty string as its input.
    ~LockedKeyring() {
        GVariant* opened =
            call_secrets(bus_, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                         "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")));
        if (opened && !path_.empty()) {
            GVariant* output = nullptr;
            const gchar* session = nullptr;
            // "v" hands over a reference that is released below, while "&o" points into the reply.
            // The reply must therefore stay alive until the session path has been put into the
            // secret.
            g_variant_get(opened, "(v&o)", &output, &session);
            const char password[] = "test";
            // The secret is session path, parameters, value and content type. A plain session has
            // no parameters, hence the array of length 0. The password array holds 5 bytes with
            // its terminator; only the 4 letters are sent.
            GVariant* secret = g_variant_new(
                "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, 4, 1), "text/plain");
            // This interface belongs to gnome-keyring itself, not to the Secret Service standard,
            // so the fixture works with that daemon only.
            if (GVariant* done =
                    call_secrets(bus_, "/org/freedesktop/secrets",
                                 "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                 "UnlockWithMasterPassword",
                                 g_variant_new("(o@(oayays))", path_.c_str(), secret)))
                g_variant_unref(done);
            g_variant_unref(output);
        }
        if (opened)
            g_variant_unref(opened);
        g_object_unref(bus_);
    }

  private:
    GDBusConnection* bus_;
    std::string path_;
};

}  // namespace

TEST(SecretStore, ALockedKeyringThatCannotAskSaysSoAndIsUsedOnceUnlocked) {
    REQUIRE_BUS();
    session::set_store(nullptr);
    // The entry is opened and written while the keyring is unlocked, and the same object is then
    // used through the lock and after it.
    auto item = entry("locked-test");
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->write("before").ok());
    {
        // The inner scope sets the order: the keyring is unlocked again when it closes, before the
        // last read.
        LockedKeyring locked;
        // On the window's thread (the one that owns the main loop) no prompt may wait, so the
        // keyring stays locked and every operation says so, in the words the page shows.
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        auto read = item->read();
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), session::kKeyringLocked);
        auto written = item->write("during");
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error(), session::kKeyringLocked);
        auto saved = session::save(kService, {"acc", "ref"});
        ASSERT_FALSE(saved.ok());
        // The prefix is that of a failed write, not of a failed open: opening an entry succeeds on
        // a locked keyring, and the refusal comes with the write.
        EXPECT_EQ(saved.error(), "无法写入系统安全存储: " + std::string(session::kKeyringLocked));
        g_main_context_release(g_main_context_default());
    }
    auto read = item->read();
    ASSERT_TRUE(read.ok()) << read.error();
    // Still "before": the refused write of "during" neither replaced nor removed the stored value.
    EXPECT_EQ(*read, std::optional<std::string>("before"));
    EXPECT_TRUE(item->remove().ok());
}

TEST(SecretStore, StoreReadOverwriteRemove) {
    REQUIRE_BUS();
    auto item = entry("store-test");
    ASSERT_TRUE(item);
    // Clears what an earlier run may have left; the read below needs the item to be absent.
    ASSERT_TRUE(item->remove().ok());
    auto missing = item->read();
    // An absent item is a successful read that holds no value. The result and the optional inside
    // it are therefore checked separately.
    ASSERT_TRUE(missing.ok()) << missing.error();
    EXPECT_FALSE(*missing);

    ASSERT_TRUE(item->write(R"({"a":"云盘"})").ok());
    EXPECT_EQ(*item->read(), R"({"a":"云盘"})");
    ASSERT_TRUE(item->write("second").ok());
    EXPECT_EQ(*item->read(), "second");
    // The overwritten value is also what an outside lookup by the same attributes finds.
    EXPECT_EQ(lookup_by_attributes(kService, "store-test"), "second");
    // Accounts are separate items.
    EXPECT_FALSE(*entry("store-test-other")->read());

    ASSERT_TRUE(item->remove().ok());
    EXPECT_FALSE(*item->read());
    EXPECT_TRUE(item->remove().ok());  // removing what is not there is fine
}

TEST(SecretStore, SessionAndLoginItems) {
    REQUIRE_BUS();
    session::set_store(nullptr);  // the Secret Service
    session::remove(kService);
    EXPECT_FALSE(session::load(kService));

    ASSERT_TRUE(session::save(kService, {"acc.1", "ref.1"}).ok());
    // Compares the exact stored text: compact JSON with access before refresh.
    EXPECT_EQ(lookup_by_attributes(kService, "session"), R"({"access":"acc.1","refresh":"ref.1"})");
    EXPECT_EQ(session::load(kService), (session::Tokens{"acc.1", "ref.1"}));
    ASSERT_TRUE(session::save(kService, {"acc.2", "ref.2"}).ok());
    EXPECT_EQ(session::load(kService), (session::Tokens{"acc.2", "ref.2"}));

    // The address loses its surrounding spaces before it is stored, but the password keeps them,
    // since they may be part of it.
    ASSERT_TRUE(session::save_login(kService, " me@example.cn ", " pw ").ok());
    EXPECT_EQ(lookup_by_attributes(kService, "login"),
              R"({"email":"me@example.cn","password":" pw "})");

    // Ending the session leaves the remembered login.
    session::remove(kService);
    EXPECT_FALSE(session::load(kService));
    EXPECT_FALSE(lookup_by_attributes(kService, "session"));
    EXPECT_EQ(session::load_login(kService), (session::SavedLogin{"me@example.cn", " pw "}));
}

TEST(SecretStore, UnreadableItemsReadAsNoneAndStay) {
    REQUIRE_BUS();
    session::set_store(nullptr);
    // Opens the account that session::load reads, so that text the session code would not produce
    // can be put there directly.
    auto item = entry("session");
    ASSERT_TRUE(item);
    // In turn: no JSON at all, a repeated member, text after a complete object, and valid JSON of
    // the wrong shape.
    for (const char* text : {"not json", R"({"access":"a","refresh":"r","access":"b"})",
                             R"({"access":"a","refresh":"r"} trailing)", R"("a bare string")"}) {
        ASSERT_TRUE(item->write(text).ok());
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(session::load(kService)) << text;
        // An unreadable item counts as no session and is not reported as a store failure.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // Loading must not delete or rewrite an item it cannot read.
        EXPECT_EQ(lookup_by_attributes(kService, "session"), text);
    }
    session::remove(kService);
}

// Runs in a child process (see NoSecretService): the address of the bus comes from the parent.
TEST(SecretStoreChild, DISABLED_WithoutSecretService) {
    // The DISABLED_ prefix keeps this out of ordinary runs; the parent selects it by name and
    // passes the flag that allows it.
    session::set_store(nullptr);
    EXPECT_FALSE(session::load(kService));
    EXPECT_FALSE(session::load_login(kService));
    session::remove(kService);
    auto saved = session::save(kService, {"a", "r"});
    ASSERT_FALSE(saved.ok());
    // rfind with position 0 matches only at the start, so this is a prefix test. The size check
    // after it requires a reason behind the prefix.
    EXPECT_EQ(saved.error().rfind("无法打开系统安全存储: ", 0), 0u) << saved.error();
    EXPECT_GT(saved.error().size(), std::string("无法打开系统安全存储: ").size());
    auto remembered = session::save_login(kService, "me@example.cn", "pw");
    ASSERT_FALSE(remembered.ok());
    EXPECT_EQ(remembered.error().rfind("无法打开系统安全存储: ", 0), 0u) << remembered.error();
    // The parent searches the child's standard output for this line, so its wording must match
    // there.
    std::printf("save: %s\n", saved.error().c_str());
}

TEST(SecretStore, NoSecretServiceMeansSignedOutAndClearFailures) {
    harbex_test::TempDir dir;
    auto child = [&](const std::string& address) {
        char self[4096];
        // readlink adds no terminator, so one byte of the buffer is held back for it. A failure
        // returns -1 and leaves an empty path.
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        self[n > 0 ? n : 0] = '\0';
        return harbex_test::run_process(
            {self, "--gtest_also_run_disabled_tests",
             "--gtest_filter=SecretStoreChild.DISABLED_WithoutSecretService"},
            {"DBUS_SESSION_BUS_ADDRESS=" + address, "DISPLAY"}, 120);
    };

    // No bus at all.
    auto no_bus = child("unix:path=" + (dir / "no-such-socket").string());
    // Status 0 means the child's own expectations held; otherwise its output is shown here.
    EXPECT_EQ(no_bus.exit_status, 0) << no_bus.stdout_text << no_bus.stderr_text;
    // The page's words, not the library's: its description goes to standard error.
    EXPECT_NE(no_bus.stdout_text.find("save: 无法打开系统安全存储: 系统安全存储不可用或已锁定\n"),
              std::string::npos)
        << no_bus.stdout_text;
    EXPECT_NE(no_bus.stderr_text.find("系统安全存储出错: "), std::string::npos);

    // A bus on which nothing provides the Secret Service.
    auto conf = dir / "bus.conf";
    // The service directory stays empty, so this bus has no service file from which to start a
    // provider on demand.
    std::filesystem::create_directory(dir / "services");
    // The temporary stream is closed at the end of the statement, so the configuration is complete
    // on disk before the daemon reads it.
    std::ofstream(conf) << "<busconfig><type>session</type><listen>unix:dir=" << dir.path().string()
                        << "</listen><auth>EXTERNAL</auth><servicedir>"
                        << (dir / "services").string()
                        << "</servicedir><policy context=\"default\"><allow send_destination=\"*\" "
                           "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                           "</policy></busconfig>";
    // With --fork the command returns once the daemon is in the background, leaving the address
    // and then the process id on standard output.
    auto bus = harbex_test::run_process({"dbus-daemon", "--config-file=" + conf.string(), "--fork",
                                         "--print-address=1", "--print-pid=1"},
                                        {}, 30);
    ASSERT_EQ(bus.exit_status, 0) << bus.stderr_text;
    auto newline = bus.stdout_text.find('\n');
    ASSERT_NE(newline, std::string::npos);
    std::string address = bus.stdout_text.substr(0, newline);
    // stol stops at the line break after the number.
    pid_t daemon = static_cast<pid_t>(std::stol(bus.stdout_text.substr(newline + 1)));
    // The child must finish before the daemon is stopped. The signal is sent ahead of the
    // expectations on the result.
    auto bare = child(address);
    ::kill(daemon, SIGTERM);
    EXPECT_EQ(bare.exit_status, 0) << bare.stdout_text << bare.stderr_text;
    EXPECT_NE(bare.stdout_text.find("save: 无法打开系统安全存储: 系统安全存储不可用或已锁定\n"),
              std::string::npos)
        << bare.stdout_text;
}
