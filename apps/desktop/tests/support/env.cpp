/*
 * Gives tests a controlled environment: variables and folders that are put back or removed at the
 * end of a scope, small file helpers, and a way to run a program and capture its result. ScopedEnv
 * changes this process itself, and children started by run_process inherit that, with per-run
 * changes applied on top. Failures to set up a folder or a pipe throw, while a program that cannot
 * be started is reported in its result.
 */
#include "support/env.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace harbex_test {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied before the change, since setenv may invalidate the pointer. An unset variable leaves
    // old_ without a value, which differs from one set to an empty string.
    if (const char* old = std::getenv(name_.c_str()))
        old_ = old;
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

TempDir::TempDir() {
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and path_ is taken only
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "harbex-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overloads keep the destructor from throwing. Owner rights are added back
    // first, as a test may have made the folder read-only.
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env_changes, int timeout_seconds) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        // Splits at the first '=' only, so "A=b=c" gives the name A and the value "b=c".
        auto eq = kv.find('=');
        env[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
    }
    for (const auto& change : env_changes) {
        auto eq = change.find('=');
        if (eq == std::string::npos)
            env.erase(change);
        else
            env[change.substr(0, eq)] = change.substr(eq + 1);
    }
    std::vector<std::string> env_list;
    for (auto& [k, v] : env)
        env_list.push_back(k + "=" + v);
    // Pointers are taken only once env_list is complete, because growing the vector could move its
    // strings.
    std::vector<char*> envp, args;
    for (auto& e : env_list)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy)
        args.push_back(a.data());
    args.push_back(nullptr);

    int out[2], err[2];
    // Close-on-exec leaves the child with just the copies made by dup2 below, not the original
    // pipe ends.
    if (::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    // The parent then closes its write ends too; while it held them, the reads below would never
    // reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    if (rc != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    // Both pipes are polled together, so a child that fills one is not stuck while the other is
    // being read.
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        // A timeout or an interrupted poll goes back to the top, where the time left is worked out
        // again.
        if (::poll(fds, 2, static_cast<int>(left)) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data is read too, so that read() returns 0 and the pipe gets
            // closed. poll ignores the -1 stored then.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? result.stdout_text : result.stderr_text).append(buf, n);
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds) {
        if (f.fd >= 0)
            ::close(f.fd);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal, including the kill at the deadline, gives -1, the same as one
    // that never started.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace harbex_test
