/*
 * Wraps an exclusive flock in a move-only object that owns the descriptor. Both public entries go
 * through take, which differs only in whether it blocks.
 */
#include "update/install_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace harbex_desktop::update {

InstallLock InstallLock::take(const std::filesystem::path& folder, bool wait) {
    std::string path = (folder / kInstallLockName).string();
    // O_CLOEXEC matters because a program inheriting the descriptor would keep the lock alive
    // after this object closes it.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return InstallLock(-1, State::unavailable);
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return InstallLock(fd, State::held);
    // errno is read before close can overwrite it.
    State state = errno == EWOULDBLOCK ? State::busy : State::unavailable;
    ::close(fd);
    return InstallLock(-1, state);
}

InstallLock InstallLock::wait(const std::filesystem::path& folder) {
    return take(folder, true);
}

InstallLock InstallLock::try_take(const std::filesystem::path& folder) {
    return take(folder, false);
}

InstallLock::InstallLock(InstallLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(std::exchange(other.state_, State::unavailable)) {}

// Closing the old descriptor first releases its lock; the source is left at -1, so its destructor
// closes nothing.
InstallLock& InstallLock::operator=(InstallLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        state_ = std::exchange(other.state_, State::unavailable);
    }
    return *this;
}

InstallLock::~InstallLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace harbex_desktop::update
