/*
 * Runs posted tasks on a single worker thread that `post` creates on first use. `post` queues a
 * task under the mutex and wakes the worker, which `run` keeps looping: take the front task,
 * release the lock, call it, lock again. The destructor sets `stopping_`, the loop's only way out,
 * and joins.
 */
#include "shell/work_lane.hpp"

#include <pthread.h>

#include <system_error>

namespace harbex_desktop::shell {

WorkLane::WorkLane(std::string thread_name, std::size_t limit)
    : name_(std::move(thread_name)), limit_(limit) {}

WorkLane::~WorkLane() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Dropped under the lock, so the worker cannot start another task. The join comes after
        // the lock is released, since `run` must take it again to see `stopping_`.
        tasks_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

bool WorkLane::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        // The running task has left the queue: with a limit of 2, one running and two waiting, the
        // next post is refused.
        if (stopping_ || tasks_.size() >= limit_)
            return false;
        if (!worker_.joinable()) {
            try {
                // The new thread blocks on the mutex in `run` until the task below is queued.
                worker_ = std::thread([this] {
                    // Linux keeps 15 characters of a thread's name.
                    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
                    run();
                });
            } catch (const std::system_error&) {
                return false;
            }
        }
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

std::size_t WorkLane::waiting() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

void WorkLane::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void WorkLane::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (tasks_.empty())
            idle_.notify_all();
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_)
            return;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // Set under the same lock as the pop, so `wait_idle` never finds an empty queue while a
        // task is starting.
        busy_ = true;
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A failing task is its own business; the lane goes on.
        }
        task = nullptr;  // whatever it holds is released outside the lock
        lock.lock();
        busy_ = false;
    }
}

}  // namespace harbex_desktop::shell
