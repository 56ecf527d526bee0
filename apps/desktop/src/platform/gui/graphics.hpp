#pragma once
// Whether this machine gives the page engine a GPU to draw with.

#include <filesystem>

namespace harbex_desktop::platform {

// True when `dri` (the kernel's folder of DRM devices) holds a render node this user may open:
// the device through which a GPU driver draws for a process that owns no display, as the web
// view's page process does. Without one, Mesa draws with its software rasteriser on the
// processor.
bool gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace harbex_desktop::platform
