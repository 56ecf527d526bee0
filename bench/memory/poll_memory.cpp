// The shell's resident memory around 50 polls of the notification poller whose replies the
// service makes too large to hold, against a service given on the command line: prints the
// resident size before the first poll, the largest seen, and after the last.
//
//   harbex-poll-memory http://127.0.0.1:PORT [POLLS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>

#include "core/http_client.hpp"
#include "core/runtime.hpp"
#include "core/state.hpp"
#include "shell/os_notice.hpp"

namespace {

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  using namespace harbex_desktop;
  if (argc < 2) {
    std::fputs("usage: harbex-poll-memory ORIGIN [POLLS]\n", stderr);
    return 2;
  }
  const int polls = argc > 2 ? std::atoi(argv[2]) : 50;
  config::Config c;
  c.api_origin = argv[1];
  c.bundle_id = "cn.morvale.harbex.desktop.poll-bench";
  auto client = http::Client::create({});
  if (!client)
    return 1;
  state::ShellState state(c, *client, session::Tokens{"bench", "bench"}, "HarbexBench/1",
                          "dv_pollbench", "bench", std::nullopt);
  const long before = resident_kib();
  long peak = before;
  std::string last;
  // Each poll runs on a worker of the shared runtime, as the shell's poller does.
  for (int i = 0; i < polls; ++i) {
    std::promise<void> done;
    runtime::spawn([&] {
      auto pulled = os_notice::pull(state);
      last = pulled ? "answered" : pulled.error();
      peak = std::max(peak, resident_kib());
      done.set_value();
    });
    done.get_future().wait();
  }
  const long after = resident_kib();
  std::printf("polls: %d, last: %s\n", polls, last.c_str());
  std::printf("resident before: %ld MiB, peak: %ld MiB, after: %ld MiB (+%ld MiB)\n",
              before / 1024, peak / 1024, after / 1024, (after - before) / 1024);
  return 0;
}
