#include "core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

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

std::optional<std::string> read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return out.str();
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

    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec)
        return fail(ec.message());
    return {};
}

std::string errno_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

}  // namespace harbex_desktop::files
