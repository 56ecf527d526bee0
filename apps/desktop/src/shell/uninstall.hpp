#pragma once
// The uninstaller's clean-up request on the command line.

#include <optional>
#include <string>
#include <vector>

namespace harbex_desktop::uninstall {

struct Cleanup {
    bool delete_cache = false;
};

// A clean-up was requested when an argument equals "--uninstall-cleanup"; it carries whether
// any argument equals "--delete-cache". Comparisons are whole-text and case-sensitive.
std::optional<Cleanup> cleanup_requested(const std::vector<std::string>& arguments);

}  // namespace harbex_desktop::uninstall
