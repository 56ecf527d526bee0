/*
 * Writes three on/off switches as key=value lines and reads such text back. The parser cuts off
 * one line at a time, trims both sides of the first "=", and overwrites a default only when key
 * and value are both recognised, so the formatter's output reads back unchanged.
 */
#include "explorer_ipc/explorer_ipc.hpp"

#include <optional>

namespace harbex_explorer_ipc {
namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<bool> switch_value(std::string_view value) {
    if (value == "1" || value == "on" || value == "true")
        return true;
    if (value == "0" || value == "off" || value == "false")
        return false;
    return std::nullopt;
}

}  // namespace

std::string format_explorer_shell(bool sidebar, bool drives, bool menu) {
    auto bit = [](bool on) { return on ? "1" : "0"; };
    return std::string("sidebar=") + bit(sidebar) + "\ndrives=" + bit(drives) +
           "\nmenu=" + bit(menu) + "\n";
}

ExplorerShell parse_explorer_shell(std::string_view text) {
    ExplorerShell out;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still parsed: substr(0, npos) takes the whole rest, and
        // the emptied text ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        line = trim(line);
        auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        auto value = switch_value(trim(line.substr(eq + 1)));
        // An unreadable value keeps what came before: "menu=0" then "menu=maybe" leaves menu off.
        if (!value)
            continue;
        auto key = trim(line.substr(0, eq));
        if (key == "sidebar")
            out.sidebar = *value;
        else if (key == "drives")
            out.drives = *value;
        else if (key == "menu")
            out.menu = *value;
    }
    return out;
}

}  // namespace harbex_explorer_ipc
