#pragma once
// The product name (the drive's display name, also the default sync folder's name), the state
// folder that keeps it, and the recorded and desired sync roots.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace harbex_desktop::product {

// LOCALAPPDATA joined with "harbex" when that variable is present (even empty), else the
// data folder.
std::filesystem::path state_dir();

// The cleaned name, or nothing when the text cannot name a product (and a folder).
std::optional<std::string> clean(std::string_view name);

// The saved product name, "汀岚云盘" when none is saved or it is unacceptable.
std::string current();

// Saves the cleaned name and answers it.
Result<std::string> save(std::string_view name);

// The folder named in sync-root.txt, without quotes; its existence is not checked.
std::optional<std::filesystem::path> recorded_root();

// The home folder joined with the current product name.
std::filesystem::path desired_root();

// The sync folder: the recorded root when it names an existing folder, else the desired root.
std::filesystem::path sync_folder();

}  // namespace harbex_desktop::product
