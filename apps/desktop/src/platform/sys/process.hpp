#pragma once
// Child processes. Every child is started with posix_spawn from an argument vector (never
// through a shell), with close-on-exec descriptors, so no child inherits the gateway's socket.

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

}  // namespace harbex_desktop::platform
