/*
 * Locates the per-user data folder and supplies the device's id and name. load_or_create_id
 * returns a stored id that passes acceptable_id and otherwise saves a fresh one from new_id, so
 * the id lasts between runs while its file stays readable and acceptable. The name is asked of the
 * hostname program on each call and not stored.
 */
#include "core/device.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "core/config.hpp"
#include "core/files.hpp"
#include "core/identity.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "platform/sys/process.hpp"

namespace harbex_desktop::device {

std::filesystem::path home_dir() {
    const char* home = std::getenv("HOME");
    if (!home || !text::valid_utf8(home))
        return ".";
    return home;
}

std::filesystem::path data_dir() {
    if (auto dir = config::env_text("HARBEX_DATA_DIR"))
        return *dir;
    std::optional<std::string> xdg;
    if (const char* raw = std::getenv("XDG_DATA_HOME"))
        xdg = raw;
    return identity::default_data_dir(identity::kCurrent, home_dir(), xdg);
}

bool acceptable_id(std::string_view id) {
    if (id.size() < 8 || id.size() > 128)
        return false;
    for (char c : id) {
        if (!text::is_ascii_alnum(c) && c != '_' && c != '-')
            return false;
    }
    return true;
}

std::string new_id() {
    unsigned char bytes[16];
    random_fill(bytes);
    // Keeps the low four bits and sets the high four to 0100: 0xAB becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Keeps the low six bits and sets the top two to 10: 0xFF becomes 0xBF.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    // Gives 3 + 32 = 35 characters, within what acceptable_id takes when the id is next loaded.
    return "dv_" + text::hex_lower(bytes);
}

Result<std::string> load_or_create_id(const std::filesystem::path& data_folder) {
    auto file = data_folder / "device_id";
    if (auto stored = files::read_utf8(file)) {
        // Trimming comes first because acceptable_id rejects whitespace, so a trailing newline in
        // the file would otherwise discard the id.
        std::string id = text::trim(*stored);
        if (acceptable_id(id))
            return id;
    }
    if (auto made = files::create_dirs(data_folder); !made)
        return fail(text::format("无法创建设备目录: {}", made.error()));
    std::string id = new_id();
    if (auto written = files::write(file, id); !written)
        return fail(text::format("无法保存设备号: {}", written.error()));
    ::chmod(file.c_str(), 0600);  // a failure here leaves the file usable
    return id;
}

std::string name_from_hostname_output(std::string_view output) {
    if (!text::valid_utf8(output))
        output = {};
    std::string name = text::first_scalars(text::trim(output), 64);
    return name.empty() ? "Desktop" : name;
}

std::string name() {
    auto out = platform::run_capture({"hostname"});
    return name_from_hostname_output(out ? out->stdout_text : std::string());
}

}  // namespace harbex_desktop::device
