#pragma once
// Work for the main thread after a delay.

#include <chrono>
#include <functional>

namespace harbex_desktop::platform {

// Runs `work` once on the main thread when `delay` has passed. Main thread.
void main_after(std::chrono::milliseconds delay, std::function<void()> work);

}  // namespace harbex_desktop::platform
