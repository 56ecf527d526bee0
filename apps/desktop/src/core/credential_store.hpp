#pragma once
// Where the session and the remembered login are kept: text entries addressed by a service and
// an account. The real store is the Secret Service (platform/sys/secret_store.hpp); tests use
// MemoryCredentialStore. Failures carry the store's own description, which the session module
// wraps in its messages.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"

namespace harbex_desktop::session {

// A store that stays locked: the user declined to unlock it, or it could not ask.
inline constexpr std::string_view kKeyringLocked = "系统钥匙串已锁定，请解锁后重试";
// Any other failure of the system's store (no service, a collection that is gone, a refused
// call): the page says this, the store's own words go to standard error.
inline constexpr std::string_view kKeyringUnavailable = "系统安全存储不可用或已锁定";

class CredentialEntry {
  public:
    virtual ~CredentialEntry() = default;
    // The entry's text; nullopt when there is no such entry (which is not a failure).
    virtual Result<std::optional<std::string>> read() = 0;
    // Creates or replaces the entry.
    virtual Status write(const std::string& text) = 0;
    // Removing a missing entry succeeds.
    virtual Status remove() = 0;
};

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    virtual Result<std::unique_ptr<CredentialEntry>> open(const std::string& service,
                                                          const std::string& account) = 0;
};

// An in-memory store for tests. Each failure switch, when set, makes that operation fail with
// the given description; the counters tell whether the store was touched at all.
class MemoryCredentialStore : public CredentialStore {
  public:
    struct Faults {
        std::optional<std::string> open = {}, read = {}, write = {}, remove = {};
    };

    Result<std::unique_ptr<CredentialEntry>> open(const std::string& service,
                                                  const std::string& account) override;

    void set_faults(Faults faults);
    std::optional<std::string> get(const std::string& service, const std::string& account) const;
    void put(const std::string& service, const std::string& account, std::string text);
    int writes() const;
    int removes() const;

  private:
    class Entry;
    using Key = std::pair<std::string, std::string>;
    mutable std::mutex mutex_;
    std::map<Key, std::string> items_;
    Faults faults_;
    int writes_ = 0;
    int removes_ = 0;
};

}  // namespace harbex_desktop::session
