#pragma once
// Local files handed to the page: the registry of picked files and the pending drop list.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace harbex_desktop::local_files {

// A local file or folder as the page receives it.
struct ShellEntry {
    std::string token;
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // milliseconds since the epoch
    std::string path;
    bool directory = false;
};

// The registry behind the "local files" lock.
struct Library {
    std::map<std::string, std::filesystem::path> files;  // token -> picked file
    std::vector<std::filesystem::path> drop;             // the latest drop, not yet consumed
};

}  // namespace harbex_desktop::local_files
