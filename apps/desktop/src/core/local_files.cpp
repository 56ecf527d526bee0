#include "core/local_files.hpp"

#include "core/state.hpp"

namespace harbex_desktop::state {

// Picked-file import arrives with the registry; until then nothing is imported.
Result<std::vector<ShellEntry>> ShellState::import_paths(const std::vector<std::filesystem::path>&) {
    return std::vector<ShellEntry>{};
}

}  // namespace harbex_desktop::state
