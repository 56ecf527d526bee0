#pragma once
// A clock that moves only when the test moves it. Work put on its timer runs on the test's
// thread, inside `advance`, once the clock has reached the work's time; so a check that
// something does not happen moves the clock past the moment it would and then looks.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace harbex_test {

class ManualClock {
  public:
    using Timer = std::function<bool(std::chrono::milliseconds, std::function<void()>)>;

    // A timer on this clock; it always accepts the work.
    Timer timer() {
        return [state = state_](std::chrono::milliseconds delay, std::function<void()> work) {
            std::lock_guard lock(state->mutex);
            state->waiting.push_back({state->now + delay, std::move(work)});
            return true;
        };
    }

    // Moves the clock forward and runs, in time order, the work that has come due.
    void advance(std::chrono::milliseconds by) {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(state_->mutex);
            state_->now += by;
            auto& waiting = state_->waiting;
            std::stable_sort(waiting.begin(), waiting.end(),
                             [](const auto& a, const auto& b) { return a.at < b.at; });
            auto first_later = std::find_if(waiting.begin(), waiting.end(),
                                            [&](const auto& w) { return w.at > state_->now; });
            for (auto it = waiting.begin(); it != first_later; ++it)
                due.push_back(std::move(it->work));
            waiting.erase(waiting.begin(), first_later);
        }
        for (auto& work : due)
            work();
    }

    // Work put on the timer that has not come due yet.
    std::size_t pending() const {
        std::lock_guard lock(state_->mutex);
        return state_->waiting.size();
    }

  private:
    struct Waiting {
        std::chrono::milliseconds at;
        std::function<void()> work;
    };
    struct State {
        mutable std::mutex mutex;
        std::chrono::milliseconds now{0};
        std::vector<Waiting> waiting;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace harbex_test
