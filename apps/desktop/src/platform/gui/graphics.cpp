#include "platform/gui/graphics.hpp"

#include <unistd.h>

#include <string>
#include <system_error>

namespace harbex_desktop::platform {

bool gpu_render_node(const std::filesystem::path& dri) {
    std::error_code ec;
    for (std::filesystem::directory_iterator at(dri, ec), end; !ec && at != end; at.increment(ec)) {
        // A node this user may not open (a remote session outside the seat's group) leaves
        // Mesa drawing in software all the same.
        if (at->path().filename().string().starts_with("renderD") &&
            ::access(at->path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

}  // namespace harbex_desktop::platform
