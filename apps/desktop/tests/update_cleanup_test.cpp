// Removal of leftover installer downloads: the name rule, the start-up sweep, the 20-second
// retry, and the install lock that keeps other instances' clean-ups away.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/env.hpp"
#include "update/cleanup.hpp"
#include "update/install_lock.hpp"

using namespace harbex_desktop::update;
using harbex_test::ScopedEnv;
using harbex_test::TempDir;
using harbex_test::write_file;
namespace fs = std::filesystem;

namespace {

// Runs the clean-up on real files in temporary folders and checks which ones survive. A sweep
// deletes what it can and returns the rest with their modification times; the retry waits, then
// deletes those whose time is still the same. Both stand back while another holder has the
// folder's install lock, whereas the clean-up before a download runs under the lock its caller
// already holds. Marking a file immutable goes through chattr, whose exit status tells whether the
// file system supports it.
bool immutable(const fs::path& path, bool on) {
    return harbex_test::run_process({"chattr", on ? "+i" : "-i", path.string()}).exit_status == 0;
}

// Files that cannot be deleted while marked immutable; unmarked again whatever happens.
struct Undeletable {
    std::vector<fs::path> paths;
    ~Undeletable() {
        for (const auto& p : paths)
            immutable(p, false);
    }
    bool add(const fs::path& p) {
        if (!immutable(p, true))
            return false;
        // Recorded only once the mark is set, so the destructor unmarks just the files this object
        // marked.
        paths.push_back(p);
        return true;
    }
};

}  // namespace

// Installer endings match in any letter case and a bare "dmg" counts too, but ".partial" and
// "finish-install.sh" must match exactly. Only the text after the last dot is compared: "x.tar.gz"
// ends in "gz" and "x.dmg." in nothing, so both are kept.
TEST(UpdateCleanup, LeftoverNames) {
    for (std::string_view name :
         {"1.2.0-Setup.dmg.partial", "finish-install.sh", "x.DMG", "app.AppImage", "a.Zip", "dmg",
          ".partial", "a.exe", "a.msi", "a.pkg", "a.deb", "a.rpm", "v-x.appimage"})
        EXPECT_TRUE(leftover_download(name)) << name;
    for (std::string_view name : {"notes.txt", "Finish-Install.sh", "x.PARTIAL", "x.dmg.",
                                  "x.tar.gz", "install.lock", "mount", "", "x.dmgx"})
        EXPECT_FALSE(leftover_download(name)) << name;
}

TEST(UpdateCleanup, DeletesOnlyLeftoverFiles) {
    TempDir dir;
    fs::path updates = dir / "updates";
    for (auto name :
         {"1.2.0-Setup.dmg.partial", "finish-install.sh", "x.DMG", "app.AppImage", "a.Zip", "dmg",
          "notes.txt", "Finish-Install.sh", "x.PARTIAL", "x.dmg.", "x.tar.gz", "\xff.dmg"})
        write_file(updates / name, "data");
    // A folder is kept whatever its name, and nothing inside it is looked at.
    write_file(updates / "y.dmg" / "inside.dmg", "kept with its folder");
    write_file(updates / "mount" / "App.app" / "x", "");
    write_file(dir / "elsewhere.bin", "target");
    // A link is judged by what it leads to: link.dmg reaches a regular file and is removed,
    // dead.dmg reaches nothing and stays.
    fs::create_symlink(dir / "elsewhere.bin", updates / "link.dmg");
    fs::create_symlink(dir / "missing", updates / "dead.dmg");

    ScopedEnv env{"HARBEX_DATA_DIR", dir.path().string()};
    EXPECT_TRUE(sweep_downloads(download_folder()).empty());

    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(updates))
        left.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted by byte: capitals come first and
    // "\xff.dmg" last.
    std::sort(left.begin(), left.end());
    // install.lock was not written by the test; the sweep leaves it behind. "\xff.dmg" stays
    // despite its ending, as its name is not valid UTF-8.
    EXPECT_EQ(left, (std::vector<std::string>{"Finish-Install.sh", "dead.dmg", "install.lock",
                                              "mount", "notes.txt", "x.PARTIAL", "x.dmg.",
                                              "x.tar.gz", "y.dmg", "\xff.dmg"}));
    EXPECT_TRUE(fs::exists(updates / "y.dmg" / "inside.dmg"));
    EXPECT_TRUE(fs::exists(updates / "mount" / "App.app" / "x"));
    EXPECT_TRUE(fs::exists(dir / "elsewhere.bin"));  // the link went, its target stays
}

TEST(UpdateCleanup, MissingFolderIsLeftAlone) {
    TempDir dir;
    // Neither clean-up may create the folder, not even to put a lock file in it.
    EXPECT_TRUE(sweep_downloads(dir / "updates").empty());
    EXPECT_FALSE(fs::exists(dir / "updates"));
    cleanup_download_dir(dir / "updates");
    EXPECT_FALSE(fs::exists(dir / "updates"));
}

TEST(UpdateCleanup, RetryAfterTwentySecondsRemovesOnlyUnchangedSurvivors) {
    TempDir dir;
    fs::path updates = dir / "updates";
    for (auto name : {"same.dmg", "changed.dmg", "vanished.dmg", "gone.zip"})
        write_file(updates / name, "x");
    // Declared after dir and so destroyed before it: the marks are gone by the time the temporary
    // folder is deleted.
    Undeletable stuck;
    if (!stuck.add(updates / "same.dmg") || !stuck.add(updates / "changed.dmg") ||
        !stuck.add(updates / "vanished.dmg"))
        GTEST_SKIP() << "this file system cannot make a file undeletable";

    auto survivors = sweep_downloads(updates);
    EXPECT_FALSE(fs::exists(updates / "gone.zip"));
    ASSERT_EQ(survivors.size(), 3u);
    for (const auto& s : survivors)
        EXPECT_TRUE(s.modified.has_value());

    std::vector<std::chrono::milliseconds> slept;
    // The callback takes the place of the real sleep, so the test does not wait and can change the
    // files exactly between the sweep and the second look.
    retry_stale(updates, survivors, [&](std::chrono::milliseconds delay) {
        slept.push_back(delay);
        // Meanwhile: all become deletable again, one is rewritten, one disappears.
        for (const auto& p : stuck.paths)
            immutable(p, false);
        // UTIME_OMIT leaves the access time alone; the modification time becomes 1234567 s and 890
        // ns, which differs from the recorded one. This has to follow the unmarking, since an
        // immutable file refuses new times.
        timespec later[2] = {{0, UTIME_OMIT}, {1234567, 890}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (updates / "changed.dmg").c_str(), later, 0), 0);
        fs::remove(updates / "vanished.dmg");
    });
    EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{std::chrono::seconds(20)});
    EXPECT_FALSE(fs::exists(updates / "same.dmg"));
    EXPECT_TRUE(fs::exists(updates / "changed.dmg"));
    EXPECT_FALSE(fs::exists(updates / "vanished.dmg"));
}

TEST(UpdateCleanup, UnchangedMeansExactlyTheRecordedTime) {
    TempDir dir;
    fs::path file = dir / "a.dmg";
    write_file(file, "x");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);

    remove_if_unchanged(file, std::nullopt);  // no time recorded, one readable now: kept
    EXPECT_TRUE(fs::exists(file));
    timespec off_by_a_nanosecond = st.st_mtim;
    // The remainder keeps the field in range: 999999999 + 1 becomes 0, which still differs from
    // the recorded time.
    off_by_a_nanosecond.tv_nsec = (off_by_a_nanosecond.tv_nsec + 1) % 1000000000;
    remove_if_unchanged(file, off_by_a_nanosecond);
    EXPECT_TRUE(fs::exists(file));
    remove_if_unchanged(file, st.st_mtim);
    EXPECT_FALSE(fs::exists(file));
    remove_if_unchanged(file, st.st_mtim);  // already gone: nothing happens
}

TEST(UpdateCleanup, HeldInstallLockKeepsStartupCleanupsAway) {
    TempDir dir;
    fs::path updates = dir / "updates";
    write_file(updates / "2.0.0-Drive.dmg.partial", "being written");
    write_file(updates / "old.dmg", "x");

    {
        // A running install holds the folder; a second instance starting now must not touch it.
        auto install = InstallLock::wait(updates);
        ASSERT_EQ(install.state(), InstallLock::State::held);
        EXPECT_EQ(InstallLock::try_take(updates).state(), InstallLock::State::busy);
        // An empty result here means there is nothing to retry, not that the folder is empty.
        EXPECT_TRUE(sweep_downloads(updates).empty());
        EXPECT_TRUE(fs::exists(updates / "2.0.0-Drive.dmg.partial"));

        std::vector<StaleDownload> stale{{updates / "old.dmg", std::nullopt}};
        struct stat st {};
        ASSERT_EQ(::stat((updates / "old.dmg").c_str(), &st), 0);
        // The true time is recorded, so the lock alone can be what keeps old.dmg from being
        // removed below.
        stale[0].modified = st.st_mtim;
        retry_stale(updates, stale, [](auto) {});
        EXPECT_TRUE(fs::exists(updates / "old.dmg"));

        // The install's own pre-download clean-up runs under its lock.
        cleanup_download_dir(updates);
        EXPECT_FALSE(fs::exists(updates / "old.dmg"));
    }
    // The lock was released at the end of the block, so the same sweep now removes both files.
    write_file(updates / "old.dmg", "x");
    EXPECT_TRUE(sweep_downloads(updates).empty());
    EXPECT_FALSE(fs::exists(updates / "2.0.0-Drive.dmg.partial"));
    EXPECT_FALSE(fs::exists(updates / "old.dmg"));
    // The lock file outlives the lock, so its presence alone does not mean that an install is
    // running.
    EXPECT_TRUE(fs::exists(updates / kInstallLockName));
}
