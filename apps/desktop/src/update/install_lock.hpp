#pragma once
// The lock an install holds on the download folder while it writes and hands over an installer.
// Another instance's start-up clean-up (which runs before the single-instance guard) and the
// delayed retry skip the folder while it is held, so they never delete a download in use.
//
// An advisory flock on "<folder>/install.lock", a name the clean-up never deletes. The lock is
// tied to the open descriptor: it ends when the holder closes it or the process ends.

#include <filesystem>

namespace harbex_desktop::update {

inline constexpr const char* kInstallLockName = "install.lock";

class InstallLock {
  public:
    enum class State {
        held,         // this object holds the lock
        busy,         // someone else holds it
        unavailable,  // the lock file could not be opened (for example, no folder)
    };

    // Waits for the lock (an install: the clean-up that may hold it only deletes a few files).
    static InstallLock wait(const std::filesystem::path& folder);
    // Takes the lock only when it is free at once (the clean-ups).
    static InstallLock try_take(const std::filesystem::path& folder);

    InstallLock(InstallLock&& other) noexcept;
    InstallLock& operator=(InstallLock&& other) noexcept;
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
    ~InstallLock();

    State state() const { return state_; }

  private:
    InstallLock(int fd, State state) : fd_(fd), state_(state) {}
    static InstallLock take(const std::filesystem::path& folder, bool wait);
    int fd_ = -1;
    State state_ = State::unavailable;
};

}  // namespace harbex_desktop::update
