// The tray's menu composition and its embedded icon.

#include <gtest/gtest.h>

#include "shell/tray.hpp"

using namespace harbex_desktop::window;

namespace {

// Checks the tray's menu, status text and icon as plain values, with no tray on screen. A menu is
// reduced to its item ids, so one comparison covers both which entries appear and their order.
std::vector<std::string> ids(const std::vector<harbex_desktop::platform::TrayItem>& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu)
        out.push_back(item.id);
    return out;
}

}  // namespace

TEST(Tray, MenuHoldsOpenAndQuitAroundOptionalItems) {
    TrayItems items;
    EXPECT_EQ(ids(tray_menu(items, true)), (std::vector<std::string>{"open", "quit"}));
    EXPECT_EQ(tray_menu(items, false)[0].label, "打开");
    EXPECT_EQ(tray_menu(items, false)[1].label, "退出");
    items.pause = harbex_desktop::platform::TrayItem{"pause", "暂停同步", true};
    items.conflicts = harbex_desktop::platform::TrayItem{"conflicts", "1 个冲突待处理", true};
    // With false as the second argument the conflicts entry is left out although it is set; pause
    // does not depend on that flag.
    EXPECT_EQ(ids(tray_menu(items, false)), (std::vector<std::string>{"open", "pause", "quit"}));
    EXPECT_EQ(ids(tray_menu(items, true)),
              (std::vector<std::string>{"open", "pause", "conflicts", "quit"}));
}

TEST(Tray, StatusIsTheProductNameAndIconDecodes) {
    auto status = tray_status();
    EXPECT_FALSE(status.text.empty());
    EXPECT_EQ(status.conflicts, 0u);
    EXPECT_FALSE(status.pause_available);
    auto icon = brand_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 128);
    EXPECT_EQ(icon->height, 128);
    // Four bytes a pixel: 128 * 128 * 4 = 65536, so index 0 belongs to the first pixel.
    EXPECT_EQ(icon->argb.size(), 128u * 128u * 4u);
    EXPECT_EQ(icon->argb[0], 0);  // the rounded corner is transparent
}
