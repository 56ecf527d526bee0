#include "sync/line_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "core/files.hpp"
#include "core/text.hpp"

namespace harbex_desktop::line_file {
namespace fs = std::filesystem;

namespace {

struct Content {
    std::string bytes;
    bool missing = false;
};

// The whole file, or the errno value that kept it from being read.
std::optional<Content> read_whole(const fs::path& file, int& err) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Content{{}, true};
        err = errno;
        return std::nullopt;
    }
    Content content;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

// Appends the original to the broken copy, so an older copy set aside before is kept as well.
// A file that is read again before it was rewritten (a book nobody resolved from) is kept once.
// The error is the system's error text.
std::optional<std::string> keep_aside(const fs::path& copy, std::string_view original) {
    int ignored = 0;
    auto kept = read_whole(copy, ignored);
    const bool earlier = kept && !kept->missing && !kept->bytes.empty();
    if (earlier) {
        std::string_view before = kept->bytes;
        if (before == original || before.ends_with("\n" + std::string(original)))
            return std::nullopt;
    }
    if (auto added = files::append(copy, (earlier ? "\n" : "") + std::string(original)); !added)
        return added.error();
    return std::nullopt;
}

void say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string shown(const fs::path& path) {
    return text::lossy_utf8(path.native());
}

}  // namespace

fs::path broken_copy(const fs::path& file) {
    return fs::path(file.native() + ".broken");
}

Replace read(const fs::path& file, const std::function<bool(std::string_view)>& take) {
    int err = 0;
    auto content = read_whole(file, err);
    if (!content) {
        say("无法读取 " + shown(file) + "：" + files::errno_text(err) + "；这次不会改写它");
        return Replace::refused;
    }
    std::string_view rest = content->bytes;
    std::size_t unreadable = 0;
    while (!content->missing) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!line.empty() && !(text::valid_utf8(line) && take(line)))
            ++unreadable;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    if (unreadable == 0)
        return Replace::allowed;
    const std::string count = std::to_string(unreadable);
    const fs::path copy = broken_copy(file);
    if (auto failed = keep_aside(copy, content->bytes)) {
        say(shown(file) + " 有 " + count + " 行读不出，也没能另存（" + *failed +
            "）；这次不会改写它");
        return Replace::refused;
    }
    say(shown(file) + " 有 " + count + " 行读不出，原文件已另存为 " + shown(copy));
    return Replace::allowed;
}

}  // namespace harbex_desktop::line_file
