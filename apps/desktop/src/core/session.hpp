#pragma once
// The session: the token pair behind its lock, the refresh lock, and their keychain storage.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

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

class Vault {
public:
    explicit Vault(std::optional<Tokens> initial = std::nullopt) : tokens_(std::move(initial)) {}

    void set(Tokens tokens);
    void clear();
    std::optional<Tokens> current() const;
    std::optional<std::string> access() const;

    // Taken by whoever refreshes; the token slot's lock may be taken while it is held.
    FifoLock& refresh_lock() { return refresh_; }

private:
    FifoLock refresh_;
    mutable std::mutex mutex_;
    std::optional<Tokens> tokens_;
};

std::optional<Tokens> load(const std::string& service);
Status save(const std::string& service, const Tokens& tokens);
void remove(const std::string& service);

}  // namespace harbex_desktop::session
