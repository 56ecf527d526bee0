#include <gtest/gtest.h>

#include "core/config.hpp"
#include "core/identity.hpp"
#include "core/text.hpp"

using namespace harbex_desktop;

TEST(Text, TrimsUnicodeSpace) {
    EXPECT_EQ(text::trim("\u3000 a b\t\n"), "a b");
    EXPECT_EQ(text::trim(""), "");
}
