#include "shell/brand_icon.hpp"

#include "shell/embedded.hpp"

namespace harbex_desktop::window {

std::span<const unsigned char> brand_icon_png() {
    auto bytes = embedded::file("128x128.png");
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

}  // namespace harbex_desktop::window
