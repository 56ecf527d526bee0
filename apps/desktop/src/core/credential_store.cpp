/*
 * Keeps credential text in one map guarded by one mutex. An opened entry holds only its key and a
 * reference to the store, so its reads, writes and removals go back to the shared map, and two
 * entries for the same key see each other's changes. The store must therefore outlive its entries.
 * get and put reach the map directly, past the faults and the counters.
 */
#include "core/credential_store.hpp"

namespace harbex_desktop::session {

class MemoryCredentialStore::Entry : public CredentialEntry {
  public:
    Entry(MemoryCredentialStore& store, Key key) : store_(store), key_(std::move(key)) {}

    Result<std::optional<std::string>> read() override {
        std::lock_guard lock(store_.mutex_);
        // Faults are looked up at the time of the call, so set_faults also affects entries opened
        // earlier.
        if (store_.faults_.read)
            return fail(*store_.faults_.read);
        auto it = store_.items_.find(key_);
        if (it == store_.items_.end())
            return std::optional<std::string>{};
        return std::optional<std::string>{it->second};
    }

    Status write(const std::string& text) override {
        std::lock_guard lock(store_.mutex_);
        // Counted before the fault check, so a write that is made to fail still counts.
        ++store_.writes_;
        if (store_.faults_.write)
            return fail(*store_.faults_.write);
        store_.items_[key_] = text;
        return {};
    }

    Status remove() override {
        std::lock_guard lock(store_.mutex_);
        ++store_.removes_;
        if (store_.faults_.remove)
            return fail(*store_.faults_.remove);
        // Erasing an absent key does nothing, so a second removal succeeds too.
        store_.items_.erase(key_);
        return {};
    }

  private:
    MemoryCredentialStore& store_;
    Key key_;
};

Result<std::unique_ptr<CredentialEntry>> MemoryCredentialStore::open(const std::string& service,
                                                                     const std::string& account) {
    std::lock_guard lock(mutex_);
    if (faults_.open)
        return fail(*faults_.open);
    // Opening adds nothing to the map; a read before the first write yields nullopt.
    return std::unique_ptr<CredentialEntry>(std::make_unique<Entry>(*this, Key{service, account}));
}

void MemoryCredentialStore::set_faults(Faults faults) {
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
}

std::optional<std::string> MemoryCredentialStore::get(const std::string& service,
                                                      const std::string& account) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find({service, account});
    if (it == items_.end())
        return std::nullopt;
    return it->second;
}

void MemoryCredentialStore::put(const std::string& service, const std::string& account,
                                std::string text) {
    std::lock_guard lock(mutex_);
    items_[{service, account}] = std::move(text);
}

int MemoryCredentialStore::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

int MemoryCredentialStore::removes() const {
    std::lock_guard lock(mutex_);
    return removes_;
}

}  // namespace harbex_desktop::session
