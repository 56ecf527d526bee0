#pragma once
// The text form of the three explorer-shell switches, defined once for the shell and the
// file-manager integration: "sidebar=1\ndrives=1\nmenu=1\n".

#include <string>
#include <string_view>

namespace harbex_explorer_ipc {

struct ExplorerShell {
    bool sidebar = true;
    bool drives = true;
    bool menu = true;
    bool operator==(const ExplorerShell&) const = default;
};

std::string format_explorer_shell(bool sidebar, bool drives, bool menu);

// Starts from all switches on and applies the lines it understands; never fails.
ExplorerShell parse_explorer_shell(std::string_view text);

}  // namespace harbex_explorer_ipc
