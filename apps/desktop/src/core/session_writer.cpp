/*
 * Writes session changes to the credential store on one worker thread, with a single slot for the
 * next wish. queue() fills the slot and numbers the wish, run() empties it and publishes the
 * number in done_, and write_now() and settle() wait for that number. The mutex guards this shared
 * state and is released during the store call.
 */
#include "core/session_writer.hpp"

#include <cstdio>

#include "core/text.hpp"

namespace harbex_desktop::session {

StoreWriter::~StoreWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

std::uint64_t StoreWriter::queue(std::optional<Tokens> tokens, bool waited) {
    std::uint64_t number;
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(tokens);
        number = ++queued_;
        if (waited)
            waited_ = number;
        if (!worker_.joinable())
            worker_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
    return number;
}

void StoreWriter::post(std::optional<Tokens> tokens) {
    (void)queue(std::move(tokens));
}

Status StoreWriter::write_now(std::optional<Tokens> tokens) {
    std::uint64_t number = queue(std::move(tokens), true);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= number; });
    return last_;
}

void StoreWriter::settle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= queued_; });
}

void StoreWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The outer optional says whether a wish is waiting, the inner one whether it stores
        // tokens or deletes them.
        changed_.wait(lock, [&] { return pending_ || stopping_; });
        if (!pending_)
            return;
        std::optional<Tokens> wish = std::move(*pending_);
        pending_.reset();
        // Read under the same lock as the slot, so the number belongs to the wish just taken. If
        // wishes 4 and 5 arrive while 3 is being written, 5 replaces 4 and done_ goes from 3 to 5,
        // which releases the callers of both.
        std::uint64_t number = queued_;
        lock.unlock();
        Status outcome;
        if (wish)
            outcome = save(service_, *wish);
        else
            remove(service_);
        lock.lock();
        // A sign-in waiting for its write decides itself whether its session lasts the run.
        if (!outcome && !failing_ && number != waited_)
            std::fprintf(
                stderr, "%s\n",
                text::format("会话没有存入系统安全存储，本次运行继续使用: {}", outcome.error())
                    .c_str());
        failing_ = !outcome;
        last_ = outcome;
        done_ = number;
        changed_.notify_all();
    }
}

}  // namespace harbex_desktop::session
