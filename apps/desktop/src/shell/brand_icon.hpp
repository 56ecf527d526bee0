#pragma once
// The application's icon (128 x 128 RGBA PNG), compiled into the binary.

#include <filesystem>
#include <optional>
#include <span>

namespace harbex_desktop::window {

std::span<const unsigned char> brand_icon_png();

// The icon as a file in the data folder ("app-icon.png"), for helpers that take a path (the
// notification daemon); written on first use, rewritten when its bytes differ. Nothing when
// it cannot be written.
std::optional<std::filesystem::path> brand_icon_file();

}  // namespace harbex_desktop::window
