#include "core/session.hpp"

namespace harbex_desktop::session {

void FifoLock::lock() {
    std::unique_lock guard(mutex_);
    std::uint64_t ticket = next_ticket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
}

void FifoLock::unlock() {
    {
        std::lock_guard guard(mutex_);
        ++serving_;
    }
    turn_.notify_all();
}

void Vault::set(Tokens tokens) {
    std::lock_guard lock(mutex_);
    tokens_ = std::move(tokens);
}

void Vault::clear() {
    std::lock_guard lock(mutex_);
    tokens_.reset();
}

std::optional<Tokens> Vault::current() const {
    std::lock_guard lock(mutex_);
    return tokens_;
}

std::optional<std::string> Vault::access() const {
    std::lock_guard lock(mutex_);
    if (!tokens_) return std::nullopt;
    return tokens_->access;
}

// The keychain comes with the credential store; until then nothing is stored.
std::optional<Tokens> load(const std::string&) { return std::nullopt; }
Status save(const std::string&, const Tokens&) { return fail("无法写入系统安全存储: 未启用"); }
void remove(const std::string&) {}

}  // namespace harbex_desktop::session
