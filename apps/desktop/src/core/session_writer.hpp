#pragma once
// The session's copy in the credential store, written off the caller's thread. A request that
// has just refreshed the tokens goes on with them at once; the store (a D-Bus service that may
// be slow, locked or frozen) is written behind it. Wishes not begun yet are replaced by newer
// ones, so the store ends with the newest session whatever order the writes were asked in.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/result.hpp"
#include "core/session.hpp"

namespace harbex_desktop::session {

class StoreWriter {
  public:
    explicit StoreWriter(std::string service) : service_(std::move(service)) {}
    // Carries out the wish still queued, then stops.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Queues storing `tokens` (none: deleting the stored session) and returns at once. A failed
    // write is said once on standard error, until a write succeeds again.
    void post(std::optional<Tokens> tokens);
    // Queues the wish and waits until it, or a newer one that replaced it, was carried out:
    // that outcome. A deletion always succeeds.
    Status write_now(std::optional<Tokens> tokens);
    // Waits until every wish queued so far was carried out.
    void settle();

  private:
    std::uint64_t queue(std::optional<Tokens> tokens, bool waited = false);
    void run();

    const std::string service_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::optional<Tokens>> pending_;
    std::uint64_t queued_ = 0;
    std::uint64_t done_ = 0;
    Status last_;
    bool failing_ = false;
    // The wish whose caller waits for it and says itself what came of it.
    std::uint64_t waited_ = 0;
    bool stopping_ = false;
    std::thread worker_;  // started by the first wish
};

}  // namespace harbex_desktop::session
