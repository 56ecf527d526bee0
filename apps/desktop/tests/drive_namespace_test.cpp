// Where an explorer upload lands in the cloud, and the explorer-shell settings file.

#include <gtest/gtest.h>

#include "core/drive_namespace.hpp"
#include "support/env.hpp"

using namespace harbex_desktop;
using drive_namespace::UploadTarget;
using harbex_test::ScopedEnv;
using harbex_test::TempDir;

// The drive id and its label stay the same in each case; only the third field varies, holding the
// target's path below the local root, or nothing when the target is not below it.
TEST(UploadTarget, EverythingGoesToThePersonalRootWithARelativePath) {
    const UploadTarget root{"0", "我的文件", ""};
    auto under = [](std::string relative) {
        return UploadTarget{"0", "我的文件", std::move(relative)};
    };
    struct Case {
        const char* root;
        const char* target;
        UploadTarget expected;
    };
    // The root matches without regard to case, but the result keeps the target's spelling, hence
    // "projects". The match must end at a separator, so "CloudX" is outside "Cloud". An empty root
    // or target also falls back to the drive's root.
    const std::vector<Case> cases = {
        {"/Users/a/Cloud", "/Users/a/Cloud/Projects/Design", under("Projects/Design")},
        {"/Users/a/Cloud", "/Users/a/cloud/projects", under("projects")},
        {"/Users/a/Cloud", "/Users/a/Cloud/", root},
        {"/Users/a/Cloud", "/Users/a/Cloud", root},
        {"/Users/a/Cloud", "/Users/a/CloudX/x", root},
        {"/Users/a/Cloud", "/tmp", root},
        {"/Users/a/Cloud", "/Users/a/Cloud//Projects\\Design/", under("Projects/Design")},
        {"/Users/a/Cloud", "", root},
        {"", "/Users/a/Cloud/Projects", root},
        {"/Users/a/Cloud/", "\"/Users/a/Cloud/汀岚/文档\"", under("汀岚/文档")},
        {"/Users/a/Cloud", "/Users/a/Cloud/./..", under("./..")},  // names, never resolved
        {"C:\\Users\\a\\Cloud", "file:///C:/Users/a/Cloud/Sub%20Dir", under("Sub Dir")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drive_namespace::upload_target(c.root, c.target), c.expected) << c.target;
}

TEST(UploadTarget, PathTextFromTheExplorerSide) {
    struct Case {
        const char* in;
        const char* out;
    };
    const std::vector<Case> cases = {
        {"  \"/Users/a/Cloud//\"  ", "/Users/a/Cloud"},
        {"file:///C:/Users/a%20b/", "C:\\Users\\a b"},
        {"file:///Users/a", "file:///Users/a"},
        {"\\\\?\\C:\\Data\\", "C:\\Data"},
        {"file:///C:/a%zz", "C:\\a%zz"},
        {"file://C:/x?y#z", "C:\\x"},
        {"file:///C:/%E6%B1%80%ff", "C:\\汀\xEF\xBF\xBD"},
        {"", ""},
        {"\"\"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drive_namespace::filesystem_path(c.in), c.out) << c.in;
    // Empty pieces vanish, while "." and ".." are kept as plain names.
    EXPECT_EQ(drive_namespace::relative_parts("/a//b\\c/./../"),
              (std::vector<std::string>{"a", "b", "c", ".", ".."}));
}

TEST(ExplorerShellSettings, ReadDefaultSaveAndReadBack) {
    TempDir data;
    ScopedEnv d("HARBEX_DATA_DIR", (data / "deep" / "folder").string());
    ScopedEnv l("LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(drive_namespace::explorer_shell(),
              (harbex_explorer_ipc::ExplorerShell{true, true, true}));
    // Neither "deep" nor "folder" exists yet, so saving has to create both.
    ASSERT_TRUE(drive_namespace::save_explorer_shell(false, true, false));
    EXPECT_EQ(harbex_test::read_file(data / "deep" / "folder" / "explorer-shell.txt"),
              "sidebar=0\ndrives=1\nmenu=0\n");
    EXPECT_EQ(drive_namespace::explorer_shell(),
              (harbex_explorer_ipc::ExplorerShell{false, true, false}));

    // Invalid UTF-8 discards the whole file: "menu=0" is well formed on its own line, yet menu
    // reads as true.
    harbex_test::write_file(data / "deep" / "folder" / "explorer-shell.txt", "menu=0\n\xff\xfe");
    EXPECT_EQ(drive_namespace::explorer_shell(),
              (harbex_explorer_ipc::ExplorerShell{true, true, true}));
}

TEST(ExplorerShellSettings, SavingWhereNoFolderCanBeMadeReportsWhy) {
    TempDir data;
    harbex_test::write_file(data / "file", "not a folder");
    // The parent is a regular file, so creating the folder fails whatever rights the test runs
    // with.
    ScopedEnv d("HARBEX_DATA_DIR", (data / "file" / "sub").string());
    ScopedEnv l("LOCALAPPDATA", std::nullopt);
    auto saved = drive_namespace::save_explorer_shell(true, true, true);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("无法保存资源管理器设置：")) << saved.error();
    // The error must be longer than its fixed prefix, so a reason follows it.
    EXPECT_GT(saved.error().size(), std::string("无法保存资源管理器设置：").size());
}
