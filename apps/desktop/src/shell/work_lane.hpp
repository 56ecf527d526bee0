#pragma once
// One worker thread for calls that must neither run on the window's thread nor pile up: tasks
// run one at a time, in the order they were posted, and at most `limit` wait. The thread is
// started with the first task and named, so it shows in a thread listing. Any thread may post.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace harbex_desktop::shell {

class WorkLane {
  public:
    WorkLane(std::string thread_name, std::size_t limit);
    ~WorkLane();  // runs no further task; waits for the one running
    WorkLane(const WorkLane&) = delete;
    WorkLane& operator=(const WorkLane&) = delete;

    // False, and the task is dropped unrun, when `limit` tasks are waiting already.
    bool post(std::function<void()> task);
    // Tasks waiting, not counting the one running.
    std::size_t waiting() const;
    // Returns once nothing waits or runs.
    void wait_idle();

  private:
    void run();

    std::string name_;
    std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false, stopping_ = false;
    std::thread worker_;
};

}  // namespace harbex_desktop::shell
