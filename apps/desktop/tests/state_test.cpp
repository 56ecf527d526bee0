// The shared state's queues and slots.

#include <gtest/gtest.h>

#include "core/state.hpp"
#include "support/env.hpp"

using namespace harbex_desktop;

namespace {

// Passes the identity in as fixed values, where ShellState::open() takes the device id from the
// data folder.
std::shared_ptr<state::ShellState> make_state() {
    return std::make_shared<state::ShellState>(config::Config::from_env(), nullptr, std::nullopt,
                                               "ua", "dv_x", "host", std::nullopt);
}

}  // namespace

TEST(StateOpen, BuildsIdentityInDataFolder) {
    harbex_test::TempDir dir;
    harbex_test::ScopedEnv data("HARBEX_DATA_DIR", dir.path().string());
    auto opened = state::ShellState::open(config::Config::from_env(), std::nullopt);
    ASSERT_TRUE(opened.ok()) << opened.error();
    auto& s = **opened;
    EXPECT_TRUE(s.user_agent.ends_with(") desktop"));
    // Compared with the whole file, so the id is stored without a trailing newline or other extra
    // text.
    EXPECT_EQ(s.device_id, harbex_test::read_file(dir / "device_id"));
    EXPECT_EQ(s.app_version, "1.0.0");
    EXPECT_EQ(s.platform, "linux");
    EXPECT_FALSE(s.device_name.empty());
}

TEST(StateOpen, FailsWhenDeviceIdCannotBeSaved) {
    harbex_test::TempDir dir;
    // A regular file stands where the data folder should be, so creating the folder fails whatever
    // rights the test runs with.
    harbex_test::write_file(dir / "f", "x");
    harbex_test::ScopedEnv data("HARBEX_DATA_DIR", (dir / "f").string());
    auto opened = state::ShellState::open(config::Config::from_env(), std::nullopt);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.error().starts_with("无法创建设备目录: ")) << opened.error();
}

// Batches come out oldest first, one per take. A new upload joins the newest batch only if that
// batch fits it; older batches are not searched.
TEST(State, StageUploadMergesOnlyIntoNewestMatchingBatch) {
    auto s = make_state();
    // An empty list stages no batch, so there is nothing to take.
    s->stage_upload("/sync", {}, false);
    EXPECT_FALSE(s->take_explorer_paths());

    s->stage_upload("/sync", {"/a/x", "/a/y"}, false);
    // Paths are compared in normal form: "/a//y/" equals "/a/y" and "/a/./z" equals "/a/z". Only z
    // is new, which makes the batch x, y, z.
    s->stage_upload("/sync", {"/a//y/", "/a/z", "/a/./z", "/a/x"}, false);
    s->stage_upload("/sync", {"/a/q"}, true);
    // The first batch has the same target and overwrite flag, but the overwriting batch is now the
    // newest, so this path starts a third one.
    s->stage_upload("/sync", {"/a/w"}, false);

    auto first = s->take_explorer_paths();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->paths, (std::vector<std::filesystem::path>{"/a/x", "/a/y", "/a/z"}));
    EXPECT_FALSE(first->overwrite);
    auto second = s->take_explorer_paths();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->overwrite);
    auto third = s->take_explorer_paths();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->paths, (std::vector<std::filesystem::path>{"/a/w"}));
    EXPECT_FALSE(s->take_explorer_paths());
}

// Duplicates are dropped when paths merge into an existing batch, not when a batch is first made.
TEST(State, NewBatchKeepsDuplicatesAsGiven) {
    auto s = make_state();
    s->stage_upload(std::string(state::kPickTarget), {"/a", "/a"}, false);
    EXPECT_EQ(s->take_explorer_paths()->paths.size(), 2u);
}

TEST(State, DropListAndNav) {
    auto s = make_state();
    EXPECT_FALSE(s->drop_pending());
    s->note_drop({"/tmp/one"});
    s->note_drop({"/tmp/two"});
    EXPECT_TRUE(s->drop_pending());
    s->clear_tokens();
    EXPECT_FALSE(s->drop_pending());
    // With the pending drops cleared, consuming succeeds with an empty list instead of an error.
    auto consumed = s->consume_drop();
    ASSERT_TRUE(consumed.ok());
    EXPECT_TRUE(consumed->empty());
    EXPECT_FALSE(s->take_nav());
}
