#pragma once
// Gives the allocator's free pages back once the gateway has gone quiet after large replies.
// Trimming after every large reply cost each one the trim and the faults of taking the same
// pages back for the next; a run of them now reuses its pages and is given back once, a moment
// after its last reply.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace harbex_desktop::proxy {

class QuietTrim {
  public:
    using Clock = std::chrono::steady_clock;

    explicit QuietTrim(Clock::duration quiet = std::chrono::milliseconds(200));
    ~QuietTrim();
    QuietTrim(const QuietTrim&) = delete;
    QuietTrim& operator=(const QuietTrim&) = delete;

    // A large reply has just been let go: trim once nothing large has gone for `quiet`.
    // Never blocks beyond a short lock.
    void after_large_reply();

    // Trims done so far (for the tests).
    unsigned trims() const;

  private:
    void run();

    const Clock::duration quiet_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    Clock::time_point last_{};
    bool pending_ = false;
    bool stopping_ = false;
    unsigned trims_ = 0;
    std::thread thread_;
};

}  // namespace harbex_desktop::proxy
