#pragma once
// The shared multi-threaded runtime of the shell: asynchronous commands, the notification
// poller and fire-and-forget background tasks run here. Its workers may block on service calls
// (the HTTP client is blocking); GTK is never touched from them.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <functional>

namespace harbex_desktop::runtime {

// The runtime's executor; the runtime starts on first use and lives for the process.
boost::asio::any_io_executor executor();

// Runs `task` on a worker of the shared runtime.
void spawn(std::function<void()> task);

}  // namespace harbex_desktop::runtime
