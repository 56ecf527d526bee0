// The autostart flag read from autostart.txt in the data folder.

#include <gtest/gtest.h>

#include "shell/autostart.hpp"
#include "support/env.hpp"

using namespace harbex_desktop;

TEST(Autostart, OffOnlyForThreeLowerCaseWords) {
    harbex_test::TempDir data;
    harbex_test::ScopedEnv d("HARBEX_DATA_DIR", data.path().string());
    EXPECT_TRUE(autostart::enabled());  // no file
    struct Case {
        const char* content;
        bool on;
    };
    for (const Case& c : std::vector<Case>{{"  off \n", false},
                                           {"false", false},
                                           {"0", false},
                                           {"OFF", true},
                                           {"no", true},
                                           {"", true},
                                           {"1", true},
                                           {"off off", true}}) {
        harbex_test::write_file(data / "autostart.txt", c.content);
        EXPECT_EQ(autostart::enabled(), c.on) << '"' << c.content << '"';
    }
    std::filesystem::remove(data / "autostart.txt");
    std::filesystem::create_directory(data / "autostart.txt");  // unreadable as a file
    EXPECT_TRUE(autostart::enabled());
}
