#pragma once
// The state of the synced drive as the page sees it, and the provider installed at start-up.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/state.hpp"

namespace harbex_desktop::mount {

struct MountStatus {
    bool can_mount = false;
    bool connected = false;
    std::string platform;
    std::string root_path;
    std::uint64_t cache_used = 0;
    std::uint64_t cache_limit = 0;
    std::vector<std::string> blockers;
    std::string notice;
    bool paused = false;

    // The one-line summary printed at start-up.
    std::string summary() const;
};

MountStatus current_status(std::uint64_t cache_used, std::uint64_t cache_limit);

// Installs the drive provider over the shared state as the process-wide sync-root provider.
void attach(std::shared_ptr<state::ShellState> state);

}  // namespace harbex_desktop::mount
