#include "gateway/quiet_trim.hpp"

#include <malloc.h>

namespace harbex_desktop::proxy {

QuietTrim::QuietTrim(Clock::duration quiet) : quiet_(quiet), thread_([this] { run(); }) {}

QuietTrim::~QuietTrim() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void QuietTrim::after_large_reply() {
    bool first;
    {
        std::lock_guard guard(lock_);
        last_ = Clock::now();
        first = !pending_;
        pending_ = true;
    }
    if (first)  // a later one only moves the deadline, which the waiting thread reads
        wake_.notify_one();
}

unsigned QuietTrim::trims() const {
    std::lock_guard guard(lock_);
    return trims_;
}

void QuietTrim::run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (!pending_) {
            wake_.wait(guard, [this] { return pending_ || stopping_; });
            continue;
        }
        const auto due = last_ + quiet_;
        if (Clock::now() < due) {
            wake_.wait_until(guard, due, [this] { return stopping_; });
            continue;  // the deadline may have moved meanwhile
        }
        pending_ = false;
        guard.unlock();
        malloc_trim(0);  // outside the lock: replies let go meanwhile only move the next deadline
        guard.lock();
        ++trims_;
    }
}

}  // namespace harbex_desktop::proxy
