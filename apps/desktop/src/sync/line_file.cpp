#include "sync/line_file.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "core/files.hpp"
#include "core/text.hpp"

namespace harbex_desktop::line_file {
namespace fs = std::filesystem;

namespace {

// Appends the original to the broken copy, so an older copy set aside before is kept as well.
// A file that is read again before it was rewritten (a book nobody resolved from) is kept once.
// The error is the system's error text.
std::optional<std::string> keep_aside(const fs::path& copy, std::string_view original,
                                      std::size_t limit) {
    // Copies of a file of at most `limit` bytes, a few times over.
    auto kept = files::read_state(copy, 4 * limit);
    const bool earlier = kept && *kept && !(*kept)->empty();
    if (earlier) {
        std::string_view before = **kept;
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

Replace read(const fs::path& file, std::size_t limit,
             const std::function<bool(std::string_view)>& take) {
    auto content = files::read_state(file, limit);
    if (!content) {
        say("无法读取 " + shown(file) + "：" + content.error() + "；这次不会改写它");
        return Replace::refused;
    }
    if (!*content)
        return Replace::allowed;
    const std::string& bytes = **content;
    std::string_view rest = bytes;
    std::size_t unreadable = 0;
    for (;;) {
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
    if (auto failed = keep_aside(copy, bytes, limit)) {
        say(shown(file) + " 有 " + count + " 行读不出，也没能另存（" + *failed +
            "）；这次不会改写它");
        return Replace::refused;
    }
    say(shown(file) + " 有 " + count + " 行读不出，原文件已另存为 " + shown(copy));
    return Replace::allowed;
}

}  // namespace harbex_desktop::line_file
