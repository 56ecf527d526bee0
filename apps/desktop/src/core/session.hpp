#pragma once
// The session: the token pair behind its lock, the refresh lock, and their keychain storage.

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

class Vault {
public:
    explicit Vault(std::optional<Tokens> initial = std::nullopt) : tokens_(std::move(initial)) {}

    void set(Tokens tokens);
    void clear();
    std::optional<Tokens> current() const;
    std::optional<std::string> access() const;

private:
    mutable std::mutex mutex_;
    std::optional<Tokens> tokens_;
};

std::optional<Tokens> load(const std::string& service);
Status save(const std::string& service, const Tokens& tokens);
void remove(const std::string& service);

}  // namespace harbex_desktop::session
