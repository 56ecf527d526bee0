/*
 * Turns picked paths into a flat list of entries and later serves byte ranges of the files among
 * them. An import walks the picks depth first and registers each file it adds under a random
 * token, together with its path, device and inode. A read goes the other way: token to registered
 * file, open and identity check, slice plan, then positioned reads. The shared-state methods at
 * the end add the locking: an import holds the registry for the whole walk, a read just for the
 * look-up.
 */
#include "core/local_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "core/random.hpp"
#include "core/state.hpp"
#include "core/text.hpp"

namespace harbex_desktop::local_files {
namespace {

namespace fs = std::filesystem;
using text::lossy_utf8;

std::string name_text(const fs::path& p) {
    return lossy_utf8(p.filename().native());
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The path's components as the walk sees them: repeated and trailing separators and "."
// components after the first are not components.
std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p) {
        const std::string& s = part.native();
        // A trailing separator shows up in the iteration as an empty part. "./a//b/" gives ".",
        // "a", "b".
        if (s.empty() || (s == "." && !out.empty()))
            continue;
        out.push_back(s);
    }
    return out;
}

struct Meta {
    struct stat st;
};

// The item's own metadata; a symbolic link is not followed.
std::optional<Meta> own_meta(const fs::path& p) {
    Meta m{};
    if (::lstat(p.c_str(), &m.st) != 0)
        return std::nullopt;
    return m;
}

// Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345. Times before 1970 become 0,
// since the result is unsigned.
std::uint64_t millis(const struct stat& st) {
    if (st.st_mtim.tv_sec < 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

std::string last_segment(const std::string& relative) {
    auto slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// The picked path without trailing separators, so that "Docs/" names the folder Docs.
fs::path without_trailing_separator(fs::path p) {
    // For "/" the file name is empty too, but its parent is "/" again; the relative-path test is
    // what ends the loop there.
    while (p.has_relative_path() && p.filename().empty())
        p = p.parent_path();
    return p;
}

// The limit is spelled out in the text, so it has to change together with kMaxEntries.
constexpr const char* kTooMany = "一次最多选择 20000 项";

// Decimal digits with at most one leading "+"; empty text, other characters and values beyond 64
// bits give nothing.
std::optional<std::uint64_t> parse_number(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (!text::is_ascii_digit(c))
            return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as the product could wrap. With 1844674407370955161 read so
        // far, a next digit 5 still fits (it makes UINT64_MAX) and a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A cheap shape test ahead of the map look-up; the 32 hex digits handed out by add_file lie within
// its bounds.
bool valid_token(std::string_view token) {
    if (token.size() < 16 || token.size() > 64)
        return false;
    return std::all_of(token.begin(), token.end(), text::is_ascii_alnum);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const ShellEntry& e) {
    out = nlohmann::ordered_json{{"token", e.token}, {"name", e.name},
                                 {"size", e.size},   {"modified", e.modified},
                                 {"path", e.path},   {"directory", e.directory}};
}

bool junk_name(std::string_view name) {
    const std::string lower = text::ascii_lowercase(name);
    return lower == "thumbs.db" || lower == "desktop.ini" || lower.starts_with("~$") ||
           ends_with(lower, ".tmp") || ends_with(lower, ".crdownload") ||
           ends_with(lower, ".partial");
}

// Compares whole components, not text, so "/a/bc" does not count as lying under "/a/b". With root
// "/home/u", "/home/u/Docs/a.txt" becomes "Docs/a.txt". A path equal to its root leaves nothing to
// name and is refused.
Result<std::string> relative_path(const fs::path& path, const fs::path& root) {
    auto parts = components(path);
    auto prefix = components(root);
    if (prefix.size() > parts.size() || !std::equal(prefix.begin(), prefix.end(), parts.begin()))
        return fail("路径无效");
    std::string joined;
    for (std::size_t i = prefix.size(); i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // ".." is refused rather than resolved, so a returned path cannot climb out of the root.
        if (part == "/" || part == "." || part == "..")
            return fail("路径无效");
        if (!joined.empty())
            joined += '/';
        joined += lossy_utf8(part);
    }
    if (joined.empty())
        return fail("路径无效");
    return joined;
}

// A folder gets an empty token and no registry record, so it can be listed but not read. The limit
// is tested before adding, which lets a list reach exactly kMaxEntries.
Status add_dir(const fs::path& folder, const fs::path& root, std::vector<ShellEntry>& entries) {
    if (entries.size() >= kMaxEntries)
        return fail(kTooMany);
    auto relative = relative_path(folder, root);
    if (!relative)
        return fail(relative.error());
    entries.push_back(ShellEntry{"", last_segment(*relative), 0, 0, *relative, true});
    return {};
}

Status add_file(const fs::path& file, const fs::path& root, std::vector<ShellEntry>& entries,
                TokenMap& tokens) {
    if (entries.size() >= kMaxEntries)
        return fail(kTooMany);
    auto relative = relative_path(file, root);
    if (!relative)
        return fail(relative.error());
    // Everything that can be refused comes before the token is registered, so a file that fails
    // here leaves no record of its own.
    auto meta = own_meta(file);
    if (!meta)
        return fail("无法读取文件");
    std::string token = random_hex(16);
    tokens[token] = PickedFile{file, static_cast<std::uint64_t>(meta->st.st_dev),
                               static_cast<std::uint64_t>(meta->st.st_ino)};
    // The token is moved from here, so this has to stay after its use as the map key.
    entries.push_back(ShellEntry{std::move(token), last_segment(*relative),
                                 static_cast<std::uint64_t>(meta->st.st_size), millis(meta->st),
                                 *relative, false});
    return {};
}

// Adds the files below the folder, depth first. The folder itself gets an entry just when nothing
// beneath it produced one; otherwise the paths of its contents already imply it.
Status walk_dir(const fs::path& folder, const fs::path& root, std::vector<ShellEntry>& entries,
                TokenMap& tokens) {
    std::vector<fs::path> children;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return fail("无法读取文件夹");
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return fail("无法读取文件夹");
        children.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // the check inside it runs. Without this test a partial listing would pass for a complete one.
    if (ec)
        return fail("无法读取文件夹");
    // Directory order is unspecified; sorting by the raw bytes of the names makes the result
    // repeatable, with "B" ahead of "a".
    std::stable_sort(children.begin(), children.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().native() < b.filename().native();
    });
    if (children.empty())
        return add_dir(folder, root, entries);

    // Tells a folder with usable contents from one holding just junk or links. If Docs contains
    // only thumbs.db, the list gets one directory entry, "Docs".
    bool grew = false;
    for (const auto& child : children) {
        // Applies to folders as well: "old.tmp" is left out with everything below it.
        if (junk_name(name_text(child)))
            continue;
        auto meta = own_meta(child);
        // A child that vanished since the listing is skipped, while a failure in add_file or in a
        // subfolder ends the import. Not following links also keeps the walk from circling.
        if (!meta || S_ISLNK(meta->st.st_mode))
            continue;
        std::size_t before = entries.size();
        if (S_ISREG(meta->st.st_mode)) {
            if (auto added = add_file(child, root, entries, tokens); !added)
                return added;
        } else if (S_ISDIR(meta->st.st_mode)) {
            if (auto walked = walk_dir(child, root, entries, tokens); !walked)
                return walked;
        }
        grew = grew || entries.size() > before;
    }
    if (!grew)
        return add_dir(folder, root, entries);
    return {};
}

// Entries follow the order of the picks. One pick whose metadata cannot be read fails the whole
// import, whereas links and junk names are passed over silently.
Result<std::vector<ShellEntry>> import(const std::vector<fs::path>& paths, TokenMap& tokens) {
    std::vector<ShellEntry> entries;
    for (const auto& given : paths) {
        fs::path item = without_trailing_separator(given);
        auto meta = own_meta(item);
        if (!meta)
            return fail("无法读取所选项目");
        if (S_ISLNK(meta->st.st_mode))
            continue;
        if (junk_name(name_text(item)))
            continue;
        // The root is the folder holding the pick, so that entries keep the picked folder's name:
        // for "/home/u/Docs" the root is "/home/u" and paths start with "Docs/".
        fs::path root = item.has_parent_path() ? item.parent_path() : item;
        // Keeps its success value for pipes, sockets and devices, which match neither branch and
        // add nothing.
        Status done;
        if (S_ISDIR(meta->st.st_mode)) {
            done = walk_dir(item, root, entries, tokens);
        } else if (S_ISREG(meta->st.st_mode)) {
            done = add_file(item, root, entries, tokens);
        }
        if (!done)
            return fail(done.error());
    }
    return entries;
}

Slice plan_slice(std::optional<std::string_view> range, std::uint64_t total) {
    const Slice refused{416, 0, 0};
    std::string trimmed = range ? text::trim(*range) : std::string();
    // No range and a blank one both ask for the whole file, answered with 200 and 206
    // respectively.
    if (trimmed.empty()) {
        if (total > kMaxRead)
            return refused;
        return Slice{static_cast<std::uint16_t>(range ? 206 : 200), 0, total};
    }
    std::string_view spec(trimmed);
    if (spec.size() < 6 || !spec.starts_with("bytes="))
        return refused;
    spec.remove_prefix(6);
    if (spec.find(',') != std::string_view::npos)
        return refused;
    auto dash = spec.find('-');
    if (dash == std::string_view::npos)
        return refused;
    auto first = spec.substr(0, dash);
    auto second = spec.substr(dash + 1);
    if (first.empty())
        return refused;  // suffix ranges are not served
    auto start = parse_number(first);
    // A start equal to the size is allowed just for an empty file, where "bytes=0-" must still
    // work.
    if (!start || *start > total || (*start == total && total != 0))
        return refused;
    // The default for an open end such as "bytes=90-"; the zero case avoids wrapping below 0.
    std::uint64_t last = total == 0 ? 0 : total - 1;
    if (!second.empty()) {
        auto parsed = parse_number(second);
        if (!parsed)
            return refused;
        last = *parsed;
    }
    // Placed after the end was parsed, so that "bytes=0-x" is refused for an empty file too.
    if (total == 0)
        return Slice{206, 0, 0};
    if (last < *start)
        return refused;
    // Turns the inclusive last byte into an exclusive end, cut to the file's size; the UINT64_MAX
    // case keeps the addition from wrapping. For 100 bytes, "bytes=90-200" gives 90 to 100.
    std::uint64_t end = std::min(total, last == UINT64_MAX ? UINT64_MAX : last + 1);
    // An oversized slice is refused, not shortened: "bytes=0-" on a 17 MiB file gives 416.
    if (end - *start > kMaxRead)
        return refused;
    return Slice{206, *start, end};
}

OpenFile::~OpenFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    // Without this test a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Returns a copy, so the caller may go on using the record after releasing the lock.
std::optional<PickedFile> picked_file(const TokenMap& tokens, std::string_view token) {
    if (!valid_token(token))
        return std::nullopt;
    auto found = tokens.find(std::string(token));
    if (found == tokens.end())
        return std::nullopt;
    return found->second;
}

OpenRead open_read(const PickedFile& file, std::optional<std::string_view> range) {
    // Non-blocking open: a picked file replaced by a pipe must not hang the reader. A link in
    // the file's place is not followed, and whatever was opened must be the file picked.
    OpenFile fd(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd)
        return {};
    struct stat st;
    // Checked on the descriptor, not the path, so a swap of the path after the open cannot affect
    // the result.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_dev) != file.device ||
        static_cast<std::uint64_t>(st.st_ino) != file.inode)
        return {};
    off_t size = ::lseek(fd.get(), 0, SEEK_END);
    if (size < 0)
        return {};
    auto total = static_cast<std::uint64_t>(size);
    Slice slice = plan_slice(range, total);
    // The size goes along with the refusal; the descriptor is closed on return.
    if (slice.status == 416)
        return OpenRead{416, {}, 0, 0, total};
    return OpenRead{slice.status, std::move(fd), slice.start, slice.end, total};
}

bool read_exact(const OpenFile& file, std::uint64_t offset, std::span<char> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // One call may deliver less than asked, hence the loop. The offset is passed each time, so
        // the descriptor's own position, left at the end by open_read, does not matter.
        ssize_t n = ::pread(file.get(), out.data() + done, out.size() - done,
                            static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before `out` was full.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Takes the opened file by value, so its descriptor is closed once the call is over. A 404 or 416
// passes through with no bytes.
LocalRead read_all(OpenRead opened) {
    LocalRead result{opened.status, {}, opened.start, opened.end, opened.total};
    if (opened.status != 200 && opened.status != 206)
        return result;
    // plan_slice has already capped the length at kMaxRead, which bounds this allocation.
    result.bytes.resize(opened.end - opened.start);
    if (!read_exact(opened.file, opened.start, result.bytes))
        return LocalRead{};  // failed, or the file shrank under the read
    return result;
}

LocalRead read(const TokenMap& tokens, std::string_view token,
               std::optional<std::string_view> range) {
    auto file = picked_file(tokens, token);
    return file ? read_all(open_read(*file, range)) : LocalRead{};
}

}  // namespace harbex_desktop::local_files

namespace harbex_desktop::state {

// The whole walk runs under the registry's lock, so reads see either none or all of it.
Result<std::vector<ShellEntry>> ShellState::import_paths(
    const std::vector<std::filesystem::path>& paths) {
    // Failures come back as values and leave the lock usable; an exception escaping the walk would
    // poison it.
    return library.with(
        [&](local_files::Library& lib) { return local_files::import(paths, lib.files); });
}

// Only the look-up holds the registry's lock; the file is opened and read without it, so
// that reads of picked files run side by side.
local_files::OpenRead ShellState::open_local(std::string_view token,
                                             std::optional<std::string_view> range) {
    auto file = library.with(
        [&](local_files::Library& lib) { return local_files::picked_file(lib.files, token); });
    return file ? local_files::open_read(*file, range) : local_files::OpenRead{};
}

local_files::LocalRead ShellState::read_local(std::string_view token,
                                              std::optional<std::string_view> range) {
    // The lock is already released when open_local returns, so it is not held while the bytes are
    // read.
    return local_files::read_all(open_local(token, range));
}

}  // namespace harbex_desktop::state
