#pragma once
// The GUI application: GTK on the main thread, work posted to it, exit from any thread.

#include <functional>
#include <string>

#include "core/result.hpp"

namespace harbex_desktop::platform {

// Initialises GTK on the calling (main) thread. Fails when no display can be opened.
Status init_gui();

// Runs the main loop on the calling thread; `setup` runs once when the loop has started.
// A failing setup ends the process with status 101 after printing its message.
[[noreturn]] void run_main_loop(std::function<Status()> setup);

// Runs `work` on the main thread (at once when called there). Safe from any thread.
void post_main(std::function<void()> work);

// Runs `quit` on the main thread when the process is asked to end (SIGTERM from a logout or a
// shutdown, SIGINT, SIGHUP), instead of the signal ending it at once. Call on the main thread.
void on_end_signals(std::function<void()> quit);

// Ends the process with `code`, from any thread.
[[noreturn]] void exit_app(int code);

}  // namespace harbex_desktop::platform
