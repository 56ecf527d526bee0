// The tenant record that release checks carry as tenant_id.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/env.hpp"
#include "update/release_check.hpp"
#include "update/tenant.hpp"

using namespace harbex_desktop;
using namespace harbex_desktop::update;
using harbex_test::read_file;
using harbex_test::ScopedEnv;
using harbex_test::TempDir;
using harbex_test::write_file;

namespace {

// Points the data folder at a path inside a fresh temporary folder without creating it. The
// members depend on each other from top to bottom: dir, data, then file and env, so they must stay
// in this order.
struct TenantTest : ::testing::Test {
    TempDir dir;
    std::filesystem::path data = dir / "data";
    std::filesystem::path file = data / "update-tenant";
    ScopedEnv env{"HARBEX_DATA_DIR", data.string()};
};

}  // namespace

TEST_F(TenantTest, StoresTrimmedDigitsWithoutLineEnd) {
    // The data folder does not exist yet: storing creates it.
    ASSERT_TRUE(remember_tenant(" 123\u3000"));
    // The ideographic space U+3000 is trimmed like an ASCII blank.
    EXPECT_EQ(read_file(file), "123");
    EXPECT_EQ(remembered_tenant(), "123");
    EXPECT_TRUE(release_query("https://p", "linux", "1.0.0", 1, remembered_tenant())
                    .ends_with("&build=1&tenant_id=123"));

    // Leading zeros survive because the id is kept as text; as a number, 007 would come back as 7.
    ASSERT_TRUE(remember_tenant("007"));
    EXPECT_EQ(remembered_tenant(), "007");
    // Eighteen digits is the longest id accepted; nineteen are refused.
    ASSERT_TRUE(remember_tenant(std::string(18, '9')));
    EXPECT_EQ(read_file(file), std::string(18, '9'));
}

TEST_F(TenantTest, RefusesAnythingButOneToEighteenDigits) {
    ASSERT_TRUE(remember_tenant("456"));
    // Trimming touches the ends only, so "1 2" stays invalid. The last entry holds full-width
    // digits: just ASCII 0 to 9 count.
    for (std::string bad : {std::string(19, '1'), std::string("12a"), std::string("+12"),
                            std::string("-1"), std::string("1 2"), std::string("１２")}) {
        auto r = remember_tenant(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), "组织信息无效");
    }
    // A refused id must leave the earlier record as it was.
    EXPECT_EQ(read_file(file), "456");
}

TEST_F(TenantTest, EmptyIdRemovesTheRecord) {
    EXPECT_TRUE(remember_tenant(""));  // nothing to remove: still a success
    ASSERT_TRUE(remember_tenant("9"));
    // Blanks trim down to an empty id, so they remove the record and are not refused as invalid.
    EXPECT_TRUE(remember_tenant("   "));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(remembered_tenant(), "");
    EXPECT_TRUE(
        release_query("https://p", "linux", "1.0.0", 1, remembered_tenant()).ends_with("&build=1"));
}

TEST_F(TenantTest, ReadsOnlyADigitRecord) {
    // Reading tolerates a line end even though storing writes none.
    write_file(file, "456\n");
    EXPECT_EQ(remembered_tenant(), "456");
    write_file(file, "acme");
    EXPECT_EQ(remembered_tenant(), "");
    EXPECT_EQ(read_file(file), "acme");  // not used, not removed
    // Bytes that are not valid UTF-8 read as no tenant and must not raise an error.
    write_file(file, "\xff\xfe");
    EXPECT_EQ(remembered_tenant(), "");
    write_file(file, std::string(19, '1'));
    EXPECT_EQ(remembered_tenant(), "");
}

TEST_F(TenantTest, UnwritableRecordIsReported) {
    std::filesystem::create_directories(file);  // a folder where the file should be
    auto r = remember_tenant("12");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "无法保存组织信息");

    // The parent of this data folder is a regular file, so the folder cannot be created. This
    // setting overrides the fixture's until the test ends.
    ScopedEnv blocked{"HARBEX_DATA_DIR", (dir / "plain-file" / "data").string()};
    write_file(dir / "plain-file", "x");
    auto no_folder = remember_tenant("12");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "无法保存组织信息");
}
