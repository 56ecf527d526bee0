#pragma once
// The application's icon (128 x 128 RGBA PNG), compiled into the binary.

#include <span>

namespace harbex_desktop::window {

std::span<const unsigned char> brand_icon_png();

}  // namespace harbex_desktop::window
