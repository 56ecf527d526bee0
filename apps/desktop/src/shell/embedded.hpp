#pragma once
// Files compiled into the shell at build time (config/embed.cmake): the build configuration,
// the command table and the page scripts.

#include <string_view>

namespace harbex_desktop::embedded {

// The bytes of the embedded file with this base name ("commands.json"), empty when none.
std::string_view file(std::string_view name);

}  // namespace harbex_desktop::embedded
