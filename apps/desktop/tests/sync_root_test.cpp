// The sync-root rules and the provider slot.

#include <gtest/gtest.h>

#include "sync_root/provider.hpp"

using namespace harbex_sync_root;

namespace {

// Checks which names a local folder can hold, which service messages mean that a node is already
// deleted, and which provider the process keeps. The first two are plain functions of a string.
// The provider slot is state shared by the whole process, so the one test that fills it must start
// with it empty; it tells its two recorders apart by tag and by a common count of destructions.
TEST(SyncRootNames, WhatALocalFolderCanHold) {
    struct Case {
        std::string name;
        bool ok;
    };
    // The \x01 literal is split in two because b is a hex digit and would otherwise become part of
    // the escape.
    const std::vector<Case> cases = {
        {"report.pdf", true},
        {"  report.pdf \t", true},  // judged trimmed
        {"中文 名字", true},
        {"CON", true},  // reserved device names are allowed
        {"\x7f-del", true},
        {"", false},
        {"   ", false},
        {".", false},
        {"..", false},
        {"name.", false},
        {"a:b", false},
        {"a|b", false},
        {"a\"b", false},
        {"a\tb", false},
        {"a/b", false},
        {"a\\b", false},
        {"a*b", false},
        {"a?b", false},
        {"a<b", false},
        {"a>b", false},
        {"a\x01"
         "b",
         false},
        {std::string(255, 'x'), true},
        {std::string(256, 'x'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windows_name_ok(c.name), c.ok) << c.name;
    std::string cjk;
    for (int i = 0; i < 85; ++i)
        cjk += "中";
    // The limit counts bytes: 85 characters of three bytes make exactly 255, and one more makes
    // 258.
    EXPECT_TRUE(windows_name_ok(cjk));  // 255 bytes
    EXPECT_FALSE(windows_name_ok(cjk + "中"));
}

TEST(SyncRootNames, AlreadyGone) {
    EXPECT_TRUE(delete_already_gone("资源不存在"));
    EXPECT_TRUE(delete_already_gone("该文件已删除，无法操作"));
    // Only the wording decides. A 404 inside an invalid-reply text does not prove that the node is
    // gone.
    EXPECT_FALSE(delete_already_gone("云盘服务响应无效（HTTP 404）"));
    EXPECT_FALSE(delete_already_gone(""));
}

struct Recorder : Provider {
    explicit Recorder(int* destroyed, std::string tag)
        : destroyed_(destroyed), tag_(std::move(tag)) {}
    ~Recorder() override { ++*destroyed_; }
    Result<std::vector<CloudItem>> list(const std::string&) override {
        return std::vector<CloudItem>{{tag_, tag_, 0, false}};
    }
    Result<std::string> read(const std::string&, std::uint64_t, std::uint64_t) override {
        return tag_;
    }
    bool allow_fetch() override { return true; }
    Status delete_node(const std::string&) override { return {}; }
    Status rename(const std::string&, const std::string&) override { return {}; }
    int* destroyed_;
    std::string tag_;
};

TEST(SyncRootSlot, TheFirstProviderStays) {
    int destroyed = 0;
    EXPECT_EQ(installed_provider(), nullptr);
    install_provider(std::make_unique<Recorder>(&destroyed, "first"));
    install_provider(std::make_unique<Recorder>(&destroyed, "second"));
    EXPECT_EQ(destroyed, 1);  // the second was dropped at once
    ASSERT_NE(installed_provider(), nullptr);
    // The tag shows which of the two recorders answers.
    EXPECT_EQ(*installed_provider()->read("x", 0, 1), "first");
}

}  // namespace
