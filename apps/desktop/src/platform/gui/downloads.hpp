#pragma once
// Where a download the web view starts is saved: the user's download folder, under the name the
// page suggested made safe, and under a free name when that one is taken, so that no file is
// ever overwritten. The functions here touch no GTK and may be called from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace harbex_desktop::platform {

// XDG_DOWNLOAD_DIR when it is set to an absolute path, else the download folder of the user's
// folder settings (`listed`, when there is one other than the home folder), else ~/Downloads.
std::filesystem::path download_folder(std::optional<std::string_view> xdg_download_dir,
                                      std::optional<std::filesystem::path> listed,
                                      const std::filesystem::path& home);

// The last segment of the suggested name, with control characters dropped and blanks trimmed;
// "download" when nothing usable is left ("", ".", ".."). At most 255 bytes, the extension
// kept.
std::string safe_download_name(std::string_view suggested);

// "name.ext", then "name (1).ext", "name (2).ext", ...: the first that does not exist is
// created empty (exclusively, so two downloads never get one name) in `folder`, which is made
// when missing. Nothing when no name could be reserved.
std::optional<std::filesystem::path> reserve_download(const std::filesystem::path& folder,
                                                      const std::string& name);

}  // namespace harbex_desktop::platform
