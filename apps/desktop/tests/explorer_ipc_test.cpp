// The explorer-shell options text: formatting and the forgiving parser.

#include <gtest/gtest.h>

#include "explorer_ipc/explorer_ipc.hpp"

using harbex_explorer_ipc::ExplorerShell;
using harbex_explorer_ipc::format_explorer_shell;
using harbex_explorer_ipc::parse_explorer_shell;

// Options start as true and only a recognised line changes one, so a damaged line costs no more
// than its own setting.
TEST(ExplorerShellText, ParsesWhatItUnderstandsAndIgnoresTheRest) {
    struct Case {
        const char* text;
        ExplorerShell expected;
    };
    // Keys and values are case-sensitive: "Sidebar" and "OFF" change nothing. Blanks around either
    // are trimmed, a later line overrides an earlier one, and "drives=0=1" is ignored because its
    // value is not a plain 0.
    const std::vector<Case> cases = {
        {"", {true, true, true}},
        {"sidebar = off", {false, true, true}},
        {"Sidebar=0\nsidebar=No\nSIDEBAR=false", {true, true, true}},
        {"sidebar=0\r\ndrives=off\r\nmenu=false\r\n", {false, false, false}},
        {"menu=0\nmenu=1", {true, true, true}},
        {"drives=0=1", {true, true, true}},
        {"  drives\t=\tfalse  \nnoise\n=1\nmenu=", {true, false, true}},
        {"sidebar=true\ndrives=0", {true, false, true}},  // a last line without a line feed counts
        {"sidebar=OFF\nmenu=On", {true, true, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_explorer_shell(c.text), c.expected) << c.text;
}

TEST(ExplorerShellText, FormatsThreeLinesThatParseBack) {
    EXPECT_EQ(format_explorer_shell(true, true, true), "sidebar=1\ndrives=1\nmenu=1\n");
    // The one false value sits in the middle, so swapping it with either neighbour would show.
    const std::string text = format_explorer_shell(true, false, true);
    EXPECT_EQ(text, "sidebar=1\ndrives=0\nmenu=1\n");
    EXPECT_EQ(parse_explorer_shell(text), (ExplorerShell{true, false, true}));
}
