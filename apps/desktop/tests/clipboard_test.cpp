// Reading the clipboard's text against a clipboard owned by the test itself, on the display of
// scripts/with-desktop (skipped without one).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/dialogs.hpp"

using namespace harbex_desktop;

namespace {

struct Offer {
    std::string target;
    std::string bytes;
};

void provide(GtkClipboard*, GtkSelectionData* data, guint, gpointer self) {
    const auto* offer = static_cast<const Offer*>(self);
    gtk_selection_data_set(data, gdk_atom_intern(offer->target.c_str(), FALSE), 8,
                           reinterpret_cast<const guchar*>(offer->bytes.data()),
                           static_cast<gint>(offer->bytes.size()));
}

// Owns the clipboard with `offer`, then reads it the way shell_read_clipboard does.
std::optional<std::string> read_back(Offer& offer) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GtkTargetEntry entry{const_cast<gchar*>(offer.target.c_str()), 0, 0};
    if (!gtk_clipboard_set_with_data(clipboard, &entry, 1, provide, nullptr, &offer))
        return std::nullopt;
    std::optional<std::string> got;
    platform::read_clipboard_text([&](std::string text) { got = std::move(text); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!got && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    gtk_clipboard_clear(clipboard);
    return got;
}

class Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "no display";
    }
};

TEST_F(Clipboard, TextIsReadAsTheOwnerOffersIt) {
    struct Case {
        Offer offer;
        std::string expected;
    };
    std::vector<Case> cases{
        {{"UTF8_STRING", std::string("a\0b\r\nc", 6)}, std::string("a\0b\r\nc", 6)},  // whole
        {{"UTF8_STRING", "ok \xff!"}, "ok \xef\xbf\xbd!"},  // invalid bytes replaced
        {{"STRING", "caf\xe9"}, "caf\xc3\xa9"},             // an owner of the older Latin-1 target
    };
    for (auto& c : cases)
        EXPECT_EQ(read_back(c.offer), c.expected) << c.offer.target;
}

}  // namespace
