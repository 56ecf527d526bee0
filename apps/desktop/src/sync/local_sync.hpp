#pragma once
// The upload ledger: every file and folder the page acknowledged as uploaded from the sync
// folder, with the size and modification time it had then. Kept in memory for the process and
// in local-sync.txt under the Windows-layout folders when LOCALAPPDATA or USERPROFILE is set.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/locks.hpp"

namespace harbex_desktop::local_sync {

// relative path -> (size in bytes, modification time in ms since the epoch); folders (0, 0)
using Ledger = std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>;

struct Runtime {
    Ledger ledger;
    bool loaded = false;
    // False when the file holds lines that could neither be read nor kept aside: it is then
    // left as it is rather than replaced by the part that could be read.
    bool may_save = true;
};

extern Guarded<Runtime> RUNTIME;

// Records the acknowledged paths below `root` (folders recursively, junk entries left out),
// saves the ledger, then lets the conflict book drop its staged copies of these paths.
void ack(const std::filesystem::path& root, const std::vector<std::filesystem::path>& paths);

// The path below `root` as "a/b/c", or none (outside, the root itself, "..").
std::optional<std::string> rel_of(const std::filesystem::path& root,
                                  const std::filesystem::path& path);
void write_node(Ledger& ledger, const std::filesystem::path& path, const std::string& rel);

std::optional<std::filesystem::path> ledger_file();
// Adds one line's entry to the ledger; false when the line is not an entry.
bool parse_line(std::string_view line, Ledger& ledger);
Ledger parse_ledger(std::string_view text);
std::string format_ledger(const Ledger& ledger);
void save_ledger(const Ledger& ledger, const std::filesystem::path& file);

}  // namespace harbex_desktop::local_sync
