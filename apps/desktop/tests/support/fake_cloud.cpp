/*
 * Runs the fake cloud server as a Node child process and talks to it over HTTP. The constructor
 * returns once the server has printed its origin, which control() then puts in front of each path.
 * The destructor ends the process and waits for it.
 */
#include "support/fake_cloud.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "core/http_client.hpp"

extern char** environ;

namespace harbex_test {

FakeCloud::FakeCloud() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is piped; the server's error output goes wherever the test's own does.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string script = std::string(HARBEX_SOURCE_ROOT) + "/testing/fake-cloud/src/server.js";
    std::vector<std::string> args{"node", script, "--port", "0"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = ::posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start node");
    }
    // The one line it prints once listening ends with its origin.
    std::string line;
    char c;
    // Blocks until the line is complete. If node exits early, the closed pipe ends the loop with
    // whatever was printed.
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    auto at = line.find("http://");
    // The destructor does not run when a constructor throws, so the child is stopped and reaped
    // here.
    if (at == std::string::npos) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("fake cloud did not start: " + line);
    }
    origin_ = line.substr(at);
}

FakeCloud::~FakeCloud() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

// Throws on a transport error or a status outside 200 to 299, so callers get a body only from a
// successful request.
std::string FakeCloud::control(const std::string& method, const std::string& path,
                               const std::string& json_body, const std::string& token) const {
    // Created on the first call and shared by all instances; a failed creation is kept and throws
    // on each later call too.
    static const auto client = harbex_desktop::http::Client::create({});
    if (!client)
        throw std::runtime_error(client.error());
    harbex_desktop::http::Request request;
    request.method = method;
    request.url = origin_ + path;
    request.headers = {{"Content-Type", "application/json"}};
    if (!token.empty())
        request.headers.push_back({"Authorization", "Bearer " + token});
    request.body = json_body;
    auto reply = (*client)->send(request);
    if (!reply)
        throw std::runtime_error(method + " " + path + ": " + reply.error());
    if (reply->status < 200 || reply->status > 299)
        throw std::runtime_error(method + " " + path + ": HTTP " + std::to_string(reply->status) +
                                 " " + reply->body);
    return reply->body;
}

}  // namespace harbex_test
