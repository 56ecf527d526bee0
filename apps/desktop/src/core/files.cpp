#include "core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "core/random.hpp"
#include "core/text.hpp"

namespace harbex_desktop::files {
namespace fs = std::filesystem;

namespace {

// The whole of `content`, through short writes and interruptions; false with errno set.
bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

constexpr std::size_t kTempDigits = 12;  // random_hex(6)

// What reading a state file came to: the bytes (none when there is no file), or the failure,
// `refused` when the file was turned away for what it is rather than failing to read.
struct Loaded {
    std::optional<std::string> bytes;
    std::string failure;
    bool refused = false;
};

Loaded refused(std::string why) {
    return {std::nullopt, std::move(why), true};
}

Loaded failed(int err) {
    return {std::nullopt, errno_text(err), false};
}

std::string too_large(std::size_t limit) {
    return text::format("超过 {} 字节", std::to_string(limit));
}

Loaded load(const fs::path& path, std::size_t limit) {
    // Without O_NONBLOCK a FIFO put in the file's place would hold the open for good.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? Loaded{} : failed(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failed(errno);
    if (!S_ISREG(st.st_mode))
        return refused("不是普通文件");
    if (static_cast<std::uintmax_t>(st.st_size) > limit)
        return refused(too_large(limit));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno);
        if (n == 0)
            return {std::move(bytes), {}, false};
        // A file still growing is not followed past its bound.
        if (static_cast<std::size_t>(n) > limit - bytes.size())
            return refused(too_large(limit));
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

fs::path temp_beside(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    return folder / ("." + target.filename().native() + "." + random_hex(kTempDigits / 2) + ".tmp");
}

bool temp_name(std::string_view name) {
    constexpr std::string_view kEnd = ".tmp";
    if (!name.starts_with('.') || !name.ends_with(kEnd))
        return false;
    name.remove_suffix(kEnd.size());
    // At least one character of the file's own name, then the dot and the digits.
    if (name.size() < 1 + 1 + 1 + kTempDigits || name[name.size() - kTempDigits - 1] != '.')
        return false;
    for (char c : name.substr(name.size() - kTempDigits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Where the content lands: a link's target, so a file kept elsewhere through a link stays there
// and the link stays a link.
fs::path landing(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec))
        return path;
    auto target = fs::weakly_canonical(path, ec);
    return ec ? path : target;
}

// Makes the rename itself survive a power loss; a failure only loses that guarantee.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

Result<std::optional<std::string>> read_state(const fs::path& path, std::size_t limit) {
    auto loaded = load(path, limit);
    if (!loaded.failure.empty())
        return fail(std::move(loaded.failure));
    return std::move(loaded.bytes);
}

std::optional<std::string> read(const fs::path& path, std::size_t limit) {
    auto loaded = load(path, limit);
    if (loaded.refused)
        std::fprintf(
            stderr, "%s\n",
            text::format("不读取 {}：{}", text::lossy_utf8(path.native()), loaded.failure).c_str());
    return std::move(loaded.bytes);
}

std::optional<std::string> read_utf8(const fs::path& path) {
    auto content = read(path);
    if (!content || !text::valid_utf8(*content))
        return std::nullopt;
    return content;
}

Status write(const fs::path& path, std::string_view content) {
    const fs::path target = landing(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Beside the file, so that the rename stays on one file system and replaces it in one step.
    const fs::path temp = temp_beside(target);

    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
    if (fd < 0)
        return fail(errno_text(errno));
    int err = 0;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd, old.st_mode & 07777);  // the file keeps the access it was given
    if (!write_all(fd, content) || ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return fail(errno_text(err));
    }
    sync_folder(folder);
    return {};
}

Status append(const fs::path& path, std::string_view content) {
    int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
    if (fd < 0)
        return fail(errno_text(errno));
    int err = 0;
    if (!write_all(fd, content) || ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        return fail(errno_text(err));
    return {};
}

std::size_t remove_interrupted_writes(const fs::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        struct stat st {};
        const fs::path& path = it->path();
        if (!temp_name(path.filename().native()) || ::lstat(path.c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

Status create_dirs(const fs::path& path) {
    // The folders missing, outermost first.
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path at = path; !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), kPrivateFolder) != 0 && errno != EEXIST)
            return fail(errno_text(errno));
    }
    if (!fs::is_directory(path, ec))
        return fail(errno_text(ENOTDIR));
    return {};
}

Status create_private_dirs(const fs::path& path) {
    if (auto made = create_dirs(path); !made)
        return made;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return fail(errno_text(errno));
    if (S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) != 0 &&
        ::chmod(path.c_str(), kPrivateFolder) != 0)
        return fail(errno_text(errno));
    return {};
}

std::string errno_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

}  // namespace harbex_desktop::files
