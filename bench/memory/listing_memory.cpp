// Lists the sync root once against a service given on the command line, with a
// session in memory only, and prints what came of it: run under /usr/bin/time
// -v to read the peak memory the sync drive needs for that listing reply.
//
//   harbex-listing-memory http://127.0.0.1:PORT

#include <cstdio>

#include "core/http_client.hpp"
#include "core/state.hpp"
#include "sync/sync_drive.hpp"

int main(int argc, char **argv) {
  using namespace harbex_desktop;
  if (argc != 2) {
    std::fputs("usage: harbex-listing-memory ORIGIN\n", stderr);
    return 2;
  }
  config::Config c;
  c.api_origin = argv[1];
  c.bundle_id = "cn.morvale.harbex.desktop.listing-bench";
  auto client = http::Client::create({});
  if (!client)
    return 1;
  state::ShellState state(c, *client, session::Tokens{"bench", "bench"},
                          "HarbexBench/1", "dv_listingbench", "bench",
                          std::nullopt);
  auto listed = sync_drive::fetch_children(state, "0");
  if (!listed) {
    std::printf("failed: %s\n", listed.error().c_str());
    return 0;
  }
  std::printf("entries: %zu\n", listed->size());
  return 0;
}
