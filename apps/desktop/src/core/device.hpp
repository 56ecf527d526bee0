#pragma once
// The per-user data folder and the device's identity (id file, host name).

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace harbex_desktop::device {

// The home folder: HOME unchanged, or "." when unset or not valid UTF-8.
std::filesystem::path home_dir();

// HARBEX_DATA_DIR when not blank (trimmed), else the platform's default folder.
std::filesystem::path data_dir();

// Whether a stored device id may be kept: 8 to 128 ASCII letters, digits, "_" or "-".
bool acceptable_id(std::string_view id);

// "dv_" and a fresh version-4 UUID as 32 lower-case hexadecimal digits.
std::string new_id();

// The id kept in <data folder>/device_id, replaced by a new one when missing or unacceptable.
Result<std::string> load_or_create_id(const std::filesystem::path& data_folder);

// The device name from the output of `hostname`: trimmed, at most 64 scalar values,
// "Desktop" when empty or not UTF-8.
std::string name_from_hostname_output(std::string_view output);

// Runs `hostname` and answers the device name.
std::string name();

}  // namespace harbex_desktop::device
