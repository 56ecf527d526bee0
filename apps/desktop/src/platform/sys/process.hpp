#pragma once
// Child processes. Every child is started with posix_spawn from an argument vector (never
// through a shell), with close-on-exec descriptors, so no child inherits the gateway's socket.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace harbex_desktop::platform {

struct Captured {
    int exit_status = -1;  // -1 when the child did not exit normally
    std::string stdout_text;
};

// Runs the program (looked up on PATH when it has no slash) with standard input and error
// on /dev/null, waits for it and answers its standard output; nothing when it cannot start.
std::optional<Captured> run_capture(const std::vector<std::string>& argv);

struct SpawnOptions {
    bool new_process_group = true;
    bool wait = false;  // wait for the child and answer its exit status
};

// Starts the program with null standard streams. Answers the exit status when waiting, 0 when
// started without waiting, and nothing when the program could not be started.
std::optional<int> spawn(const std::vector<std::string>& argv, SpawnOptions options = {});

// A child started without waiting: its process id, or the errno value of the failed start.
struct Child {
    int pid = -1;
    int error = 0;
    bool started() const { return pid > 0; }
};

// Starts the program with null standard streams (by default as the leader of a new process
// group) and leaves it running. The caller must reap it with `wait_exit`.
Child start_child(const std::vector<std::string>& argv, bool new_process_group = true);

// Waits for the child and answers its exit status, -1 when it did not exit normally.
int wait_exit(int pid);

// How a child run with `run_bounded` went.
struct Bounded {
    int error = 0;         // the errno value of a start that failed
    bool running = false;  // still running when the time was up: left to run, reaped later
    int exit_status = -1;  // -1 when it did not exit normally
    std::string output;    // its standard output and error together, at most `limit` bytes
};

// Starts the program as the leader of a new process group, with standard input on /dev/null and
// both output streams into one pipe, and waits at most `patience` for it to exit. What it
// printed is read as it comes, so a child that prints much never blocks; a grandchild that
// keeps the pipe open does not hold the wait up once the child itself has gone.
Bounded run_bounded(const std::vector<std::string>& argv, std::chrono::milliseconds patience,
                    std::size_t limit = 4096);

}  // namespace harbex_desktop::platform
