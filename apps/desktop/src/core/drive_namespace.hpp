#pragma once
// Between local places and the drive's namespace: where an explorer upload lands in the cloud,
// and the explorer-shell switches kept in explorer-shell.txt of the state folder.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "explorer_ipc/explorer_ipc.hpp"

namespace harbex_desktop::drive_namespace {

struct UploadTarget {
    std::string parent_id;
    std::string parent_name;
    std::string relative;  // sub-folder names joined with "/", "" for the folder itself
    bool operator==(const UploadTarget&) const = default;
};

// A folder reference as the explorer side may write it (plain, quoted, file URL) as a plain
// path without trailing separators.
std::string filesystem_path(std::string_view text);

// The cloud folder for an upload into `target`, with `root` the local sync folder.
UploadTarget upload_target(std::string_view root, std::string_view target);

// parentId "0", parentName "我的文件", relative "".
UploadTarget personal_root();

// Split at every "/" and "\", empty pieces dropped.
std::vector<std::string> relative_parts(std::string_view text);

harbex_explorer_ipc::ExplorerShell explorer_shell();
Status save_explorer_shell(bool sidebar, bool drives, bool menu);

}  // namespace harbex_desktop::drive_namespace
