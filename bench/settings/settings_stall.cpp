// How long 1,000 settings changes sent at once hold the thread that dispatches
// them (the window's): the explorer-shell setting and the product name saved
// 1,000 times on that thread, as their commands once did, and the same bursts
// through the command dispatcher, which hands the writes to their lane. Prints
// the longest single hold and the whole burst's in milliseconds.
//
//   HARBEX_DATA_DIR=$(mktemp -d) harbex-settings-stall

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <memory>
#include <vector>

#include "core/drive_namespace.hpp"
#include "core/product.hpp"
#include "core/state.hpp"
#include "shell/app_context.hpp"
#include "shell/commands.hpp"

namespace {

using namespace harbex_desktop;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

template <class Step> void measure(const char *name, Step step) {
  double longest = 0;
  const auto start = Clock::now();
  for (int i = 0; i < 1000; ++i) {
    const auto t = Clock::now();
    step(i);
    longest = std::max(longest, ms(Clock::now() - t));
  }
  std::printf("%-34s longest %8.2f ms   burst %9.1f ms\n", name, longest,
              ms(Clock::now() - start));
}

} // namespace

int main() {
  measure("explorer shell, on the thread", [](int i) {
    (void)drive_namespace::save_explorer_shell(i % 2 == 1, true, false);
  });
  measure("product name, on the thread", [](int i) {
    (void)product::save("云盘 " + std::to_string(i));
  });

  auto context = app_context::generate();
  if (!context)
    return 1;
  auto dispatcher = commands::handler(*context);
  if (!dispatcher)
    return 1;
  (*dispatcher)
      ->manage(std::make_shared<state::ShellState>(
          config::Config::from_env(), nullptr, std::nullopt, "UA", "dv_bench",
          "bench", std::nullopt));
  const commands::Caller page{"main", "http://127.0.0.1:17321/harbex/", true};
  auto burst = [&](const char *name, const char *command,
                   std::function<commands::json(int)> args) {
    std::vector<std::future<void>> answered;
    measure(name, [&](int i) {
      auto done = std::make_shared<std::promise<void>>();
      answered.push_back(done->get_future());
      (*dispatcher)->dispatch(page, command, args(i),
                              [done](commands::Answer) { done->set_value(); });
    });
    for (auto &a : answered)
      a.wait();
  };
  burst("explorer shell, to the lane", "shell_set_explorer_shell", [](int i) {
    return commands::json{{"sidebar", i % 2 == 1}, {"drives", true}, {"menu", false}};
  });
  burst("product name, to the lane", "shell_set_product_name", [](int i) {
    return commands::json{{"name", "云盘 " + std::to_string(i)}};
  });
  return 0;
}
