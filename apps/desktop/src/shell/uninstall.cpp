/*
 * Looks for two exact flags at any position in the arguments; without the clean-up flag, the cache
 * flag alone requests nothing.
 */
#include "shell/uninstall.hpp"

#include <algorithm>

namespace harbex_desktop::uninstall {

std::optional<Cleanup> cleanup_requested(const std::vector<std::string>& arguments) {
    auto has = [&](const char* flag) {
        return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
    };
    if (!has("--uninstall-cleanup"))
        return std::nullopt;
    return Cleanup{has("--delete-cache")};
}

}  // namespace harbex_desktop::uninstall
