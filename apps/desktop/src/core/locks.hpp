#pragma once
// Plain locks with the shell's poisoning rule: a lock whose holder failed while holding it
// ends the process on its next use, naming the part it guards.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

namespace harbex_desktop {

template <class T>
class Guarded {
  public:
    explicit Guarded(const char* name, T value = T{}) : name_(name), value_(std::move(value)) {}

    // Runs `fn(value)` under the lock. An exception escaping `fn` poisons the lock.
    template <class Fn>
    decltype(auto) with(Fn&& fn) {
        std::lock_guard lock(mutex_);
        if (poisoned_) {
            std::fprintf(stderr, "锁已损坏: %s\n", name_);
            std::abort();
        }
        try {
            return std::forward<Fn>(fn)(value_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }

  private:
    const char* name_;
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_;
};

}  // namespace harbex_desktop
