/*
 * Serves the embedded icon as bytes and keeps a copy on disk that matches them.
 */
#include "shell/brand_icon.hpp"

#include <mutex>
#include <string_view>

#include "core/device.hpp"
#include "core/files.hpp"
#include "shell/embedded.hpp"

namespace harbex_desktop::window {

std::span<const unsigned char> brand_icon_png() {
    auto bytes = embedded::file("128x128.png");
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

std::optional<std::filesystem::path> brand_icon_file() {
    // Held across compare and write, so two threads of this process cannot write the file at once
    // or read it half written.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const auto png = brand_icon_png();
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    const auto folder = device::data_dir();
    const auto path = folder / "app-icon.png";
    // An unreadable or missing file counts as different and falls through to the write.
    if (auto held = files::read(path); held && *held == bytes)
        return path;
    if (!files::create_dirs(folder) || !files::write(path, bytes))
        return std::nullopt;
    return path;
}

}  // namespace harbex_desktop::window
