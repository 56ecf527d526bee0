// harbex-drive: drives the sync-root provider from the command line, the way a platform engine
// would. It opens the shell's state (configuration from the environment, the session from the
// credential store), installs the drive provider exactly as start-up does, and calls it.
//
//   harbex-drive list ID
//   harbex-drive read ID OFFSET LENGTH
//   harbex-drive rm ID
//   harbex-drive mv ID NAME
//
// `list` prints one line per entry: id, "d" or "f", size and name, tab-separated. `read` writes
// the bytes to standard output. Failures print their message and exit with 1; usage errors
// exit with 2.

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "core/state.hpp"
#include "sync/mount.hpp"
#include "sync_root/provider.hpp"

namespace {

using namespace harbex_desktop;

constexpr const char* kUsage =
    "用法: harbex-drive list ID | read ID OFFSET LENGTH | rm ID | mv ID NAME\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

std::optional<std::uint64_t> number(const std::string& text) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

int failed(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    const std::string& command = args[0];
    const std::size_t expected = command == "list" || command == "rm" ? 2
                                 : command == "mv"                    ? 3
                                 : command == "read"                  ? 4
                                                                      : 0;
    if (expected == 0 || args.size() != expected)
        return usage();

    auto opened = state::ShellState::open(config::Config::from_env(), std::nullopt);
    if (!opened)
        return failed(opened.error());
    std::shared_ptr<state::ShellState> state = *opened;
    mount::attach(state);
    harbex_sync_root::Provider& drive = *harbex_sync_root::installed_provider();

    if (command == "list") {
        auto items = drive.list(args[1]);
        if (!items)
            return failed(items.error());
        for (const auto& item : *items)
            std::printf("%s\t%s\t%llu\t%s\n", item.id.c_str(), item.directory ? "d" : "f",
                        static_cast<unsigned long long>(item.size), item.name.c_str());
        return 0;
    }
    if (command == "read") {
        auto offset = number(args[2]);
        auto length = number(args[3]);
        if (!offset || !length)
            return usage();
        if (!drive.allow_fetch())
            return failed("现在不能下载文件内容");
        auto bytes = drive.read(args[1], *offset, *length);
        if (!bytes)
            return failed(bytes.error());
        std::fwrite(bytes->data(), 1, bytes->size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    auto done = command == "rm" ? drive.delete_node(args[1]) : drive.rename(args[1], args[2]);
    if (!done)
        return failed(done.error());
    return 0;
}
