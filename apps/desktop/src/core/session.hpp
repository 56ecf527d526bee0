#pragma once
// The session: the token pair behind its lock, the refresh lock, and their storage in the
// system credential store (the session under account "session", the remembered login under
// "login", both as compact JSON). Tokens persist only there, never in a file.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/credential_store.hpp"
#include "core/locks.hpp"
#include "core/result.hpp"

namespace harbex_desktop::session {

struct Tokens {
    std::string access;
    std::string refresh;
    bool operator==(const Tokens&) const = default;
};

struct SavedLogin {
    std::string email;
    std::string password;
    bool operator==(const SavedLogin&) const = default;
};

// The refresh lock: first come, first served, so callers meeting a 401 refresh in the order
// they arrived. It blocks the calling thread; take it on a worker thread (the shared runtime,
// the gateway's transfer workers), never on the GTK thread or inside a coroutine. Meets
// BasicLockable, so std::unique_lock / std::lock_guard work with it.
class FifoLock {
  public:
    void lock();
    void unlock();

  private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
};

// The session holder. The token slot's lock is held only for a copy or an assignment; the
// refresh lock may be held while taking it, never the other way round.
class Vault {
  public:
    explicit Vault(std::optional<Tokens> initial = std::nullopt)
        : tokens_("session", std::move(initial)) {}

    // Only ShellState::save_tokens / keep_tokens / clear_tokens change the slot.
    void set(Tokens tokens);
    void clear();
    std::optional<Tokens> current() const;
    std::optional<std::string> access() const;

    // Taken by whoever refreshes (see upstream::refresh_holding_lock).
    FifoLock& refresh_lock() { return refresh_; }

    // How many refreshes have failed without ending the session. A caller reads it when its
    // call meets a 401; finding it changed once it holds the refresh lock, it knows a refresh
    // failed while it waited, and fails with it instead of asking once more.
    std::uint64_t failed_refreshes() const { return failed_refreshes_.load(); }
    void note_failed_refresh() { ++failed_refreshes_; }

  private:
    FifoLock refresh_;
    std::atomic<std::uint64_t> failed_refreshes_{0};
    mutable Guarded<std::optional<Tokens>> tokens_;
};

// --- The credential store behind the operations below ---

// The process-wide store: the Secret Service unless set_store() put another one in (tests);
// set_store(nullptr) goes back to the Secret Service.
std::shared_ptr<CredentialStore> store();
void set_store(std::shared_ptr<CredentialStore> store);

// --- The stored JSON forms ---

// Compact objects {"access","refresh"} and {"email","password"}; fails on text that is not
// valid UTF-8 (the JSON writer's description).
Result<std::string> to_json(const Tokens& tokens);
Result<std::string> to_json(const SavedLogin& login);
// Both members required strings, unknown members ignored, a member given twice refused; the
// two-element array form is accepted; only white space may follow. nullopt when unreadable.
std::optional<Tokens> tokens_from_json(std::string_view text);
std::optional<SavedLogin> login_from_json(std::string_view text);

// --- Keychain operations (blocking: the store's call runs on the calling thread) ---

// The stored session; none when absent, unreadable or the store fails (that failure printed
// as "读取系统安全存储失败: {}").
std::optional<Tokens> load(const std::string& service);
// The same, failing with kKeyringLocked when the store stays locked: a session may be kept
// there, unread.
Result<std::optional<Tokens>> load_checked(const std::string& service);
Status save(const std::string& service, const Tokens& tokens);
// Deletes the stored session; every failure is ignored. (The item's "delete".)
void remove(const std::string& service);
// The remembered login when its address is not blank and its password not empty.
std::optional<SavedLogin> load_login(const std::string& service);
// The same, failing with kKeyringLocked when the store stays locked, so the page can say why it
// has nothing to fill in.
Result<std::optional<SavedLogin>> find_login(const std::string& service);
// Stores the trimmed address with the password as typed; "没有可记住的账号" when either is empty,
// kLoginTooLong when either is beyond any real account's (an address has at most 320 bytes).
inline constexpr std::size_t kMaxRememberedEmail = 320;
inline constexpr std::size_t kMaxRememberedPassword = 1024;
inline constexpr std::string_view kLoginTooLong = "邮箱或密码太长，无法记住";
Status save_login(const std::string& service, std::string_view email, std::string_view password);

}  // namespace harbex_desktop::session
