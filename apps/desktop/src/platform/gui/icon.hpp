#pragma once
// Decoding icon images for the tray.

#include <optional>
#include <span>

#include "platform/sys/status_notifier.hpp"

namespace harbex_desktop::platform {

// Decodes a PNG into the tray's ARGB32 layout; nothing when the bytes are not a usable image.
std::optional<TrayPixmap> decode_png(std::span<const unsigned char> png);

}  // namespace harbex_desktop::platform
