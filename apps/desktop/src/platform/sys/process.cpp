/*
 * Starts programs with posix_spawnp and reports how they ended. Every public way of starting one
 * goes through `start`, which fixes the child's streams, descriptors and signals; the calls differ
 * in what follows: reading the output to its end, waiting, leaving the child to the caller, or
 * giving it a limited time. A started child has to be reaped once, by the calling thread or by a
 * detached one.
 */
#include "platform/sys/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace harbex_desktop::platform {
namespace {

// The pointers borrow from the strings in `argv`, which must stay alive and unchanged until the
// spawn call has returned. The null pointer at the end marks the end of the list.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const auto& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// A signal that interrupts waitpid is no failure, so the wait starts over. An exit with code 3
// gives 3; a child killed by a signal has no exit code and gives -1, as does a failed wait.
int wait_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the child; `out_fd` (or /dev/null when negative) becomes its standard output.
// Every descriptor above the standard three is closed in the child, whether or not it was
// opened close-on-exec. `error` receives the errno value of a failed start.
std::optional<pid_t> start(const std::vector<std::string>& argv, int out_fd, bool group,
                           int* error = nullptr, bool errors_too = false) {
    if (argv.empty()) {
        if (error)
            *error = EINVAL;
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (out_fd >= 0 && errors_too)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Has to be added after the dup2 actions, as the actions run in the order they were added:
    // closing first would take `out_fd` away before it is copied to 1 and 2.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 stands for the child's own pid, so it leads a new group and a Ctrl+C meant for
        // the caller's group passes it by.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    // Blocked and ignored signals survive an exec, so the child is given an empty mask and default
    // handling.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = 0;
    auto args = c_argv(argv);
    int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself; errno is not the place to look.
    if (rc != 0) {
        if (error)
            *error = rc;
        return std::nullopt;
    }
    return pid;
}

}  // namespace

std::optional<Captured> run_capture(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    // The parent's write end must be closed right after the start: while it is open, the read loop
    // never meets the end of the pipe.
    auto pid = start(argv, fds[1], false);
    ::close(fds[1]);
    if (!pid) {
        ::close(fds[0]);
        return std::nullopt;
    }
    Captured result;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            result.stdout_text.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    // Waiting comes after reading: a child with more output than the pipe holds would block in its
    // write and never exit.
    result.exit_status = wait_child(*pid);
    return result;
}

Child start_child(const std::vector<std::string>& argv, bool new_process_group) {
    Child child;
    if (auto pid = start(argv, -1, new_process_group, &child.error))
        child.pid = *pid;
    return child;
}

int wait_exit(int pid) {
    return wait_child(pid);
}

Bounded run_bounded(const std::vector<std::string>& argv, std::chrono::milliseconds patience,
                    std::size_t limit) {
    using Clock = std::chrono::steady_clock;
    Bounded result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    auto pid = start(argv, fds[1], true, &result.error, true);
    ::close(fds[1]);
    if (!pid) {
        ::close(fds[0]);
        return result;
    }
    (void)::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    bool open = true;
    // Reads until the pipe is empty for now or at its end, which clears `open`. Bytes past the
    // limit are read and dropped, so the child can go on writing: with a limit of 4096 and 4000
    // bytes kept, a read of 200 adds 96.
    auto drain = [&] {
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n > 0) {
                const auto room = limit - std::min(limit, result.output.size());
                result.output.append(buf, std::min(room, static_cast<std::size_t>(n)));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                open = false;
            return;
        }
    };
    const auto deadline = Clock::now() + patience;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(*pid, &status, WNOHANG);
        if (done == *pid || (done < 0 && errno != EINTR)) {
            // What the child wrote just before its exit may still be in the pipe.
            drain();
            result.exit_status = done == *pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            result.running = true;
            std::thread([p = *pid] { wait_child(p); }).detach();
            break;
        }
        // Short slices: the child's exit is noticed by polling it, not by the pipe's end.
        const auto slice = std::min<Clock::duration>(left, std::chrono::milliseconds(20));
        // Rounded up, so that a rest of 0.3 ms polls for 1 ms instead of spinning with 0.
        const int ms =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count());
        if (open) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, ms) > 0)
                drain();
        } else {
            // At the pipe's end poll would return at once each time, so the slice is slept
            // through.
            std::this_thread::sleep_for(slice);
        }
    }
    ::close(fds[0]);
    return result;
}

std::optional<int> spawn(const std::vector<std::string>& argv, SpawnOptions options) {
    auto pid = start(argv, -1, options.new_process_group);
    if (!pid)
        return std::nullopt;
    if (options.wait)
        return wait_child(*pid);
    // Reap the child in the background so it never lingers as a zombie.
    std::thread([p = *pid] { wait_child(p); }).detach();
    return 0;
}

}  // namespace harbex_desktop::platform
