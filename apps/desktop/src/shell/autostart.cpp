/*
 * Reads the file afresh on each call, and the comparison is case-sensitive: "off" turns the flag
 * off, "OFF" leaves it on.
 */
#include "shell/autostart.hpp"

#include "core/device.hpp"
#include "core/files.hpp"
#include "core/text.hpp"

namespace harbex_desktop::autostart {

bool enabled() {
    auto content = files::read_utf8(device::data_dir() / "autostart.txt");
    if (!content)
        return true;
    const std::string value = text::trim(*content);
    return !(value == "false" || value == "off" || value == "0");
}

}  // namespace harbex_desktop::autostart
