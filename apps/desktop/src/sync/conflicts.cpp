/*
 * Holds the list of unresolved conflicts in memory, mirrors it to a text file and does the local
 * file work of resolving one. Readers and `prepare` go through `lock`, so the file has been loaded
 * before they see the list. `prepare` looks the item up, checks its fields, acts on the local copy
 * and only then drops the item and rewrites the file. For an upload it hands back a staged file,
 * which `discard_temps` can later delete.
 */
#include "sync/conflicts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/files.hpp"
#include "core/text.hpp"
#include "sync/line_file.hpp"
#include "sync_root/provider.hpp"

namespace harbex_desktop::conflicts {
namespace fs = std::filesystem;

// Use it through `lock`, which loads the file first. `reset_for_tests` goes to it directly,
// because loading just before a reset would be pointless.
Guarded<Book> BOOK{"conflicts"};

namespace {

constexpr std::string_view kGone = "这条冲突已经处理过";
// A book of conflicts waiting for the user; far more than anyone leaves unresolved.
constexpr std::size_t kBookLimit = 16u * 1024 * 1024;
constexpr std::string_view kRefused = "不能这样处理冲突";
constexpr std::string_view kCopyMissing = "本地修改已经不在了";
constexpr std::string_view kNoStaging = "没有地方暂存本地修改";
constexpr std::string_view kCopyFailed = "没有复制出本地修改";

// Empty parts are kept, so n separators give n + 1 parts: "a\t\tb" gives "a", "" and "b", and an
// empty input gives one empty part. The parts are views into `s`, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto at = s.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

std::optional<fs::path> book_file() {
    auto dir = data_dir();
    if (!dir)
        return std::nullopt;
    return *dir / "conflicts.txt";
}

// Does not look at `may_save`; the caller must do that first. Errors are dropped, so the change in
// memory stands even when the write fails.
void save(const std::vector<ConflictItem>& items) {
    auto dir = data_dir();
    if (!dir)
        return;
    (void)files::create_dirs(*dir);
    (void)files::write(*dir / "conflicts.txt", format_book(items));
}

// One name inside a folder of this system. Windows's own rule holds only where Windows keeps
// the files; elsewhere a name such as "plan (10:31).txt" is an ordinary file, and only what
// would make it a path (a separator, "." or "..") or no name at all is refused.
bool local_name_ok(std::string_view name) {
#if defined(_WIN32)
    return harbex_sync_root::windows_name_ok(name);
#else
    // Counted in bytes, not characters: a name of 100 Chinese characters takes 300 bytes in UTF-8
    // and is refused.
    constexpr std::size_t kNameMax = 255;
    if (name.empty() || name.size() > kNameMax || name == "." || name == "..")
        return false;
    // The explicit length of 3 keeps the NUL in the set; without it the literal would end at the
    // backslash.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
#endif
}

// The book's fields come from a file and from cloud names: a parent that climbs out of the sync
// root, or a name that is a path, must never reach the file system.
bool safe_fields(const ConflictItem& item) {
    for (auto segment : split(item.parent, '/')) {
        if (segment == "." || segment == "..")
            return false;
    }
    // The id is checked like a file name because `prepare` uses it as the name of a staging
    // subfolder.
    return local_name_ok(item.copy_name) && local_name_ok(item.original_name) &&
           local_name_ok(item.id);
}

// Whether every folder from below `root` down to `folder` is a real folder, not a link.
bool real_folders(const fs::path& root, std::string_view relative) {
    fs::path at = root;
    for (auto segment : split(relative, '/')) {
        if (segment.empty())
            continue;
        at /= fs::path(std::string(segment));
        struct stat st {};
        // `lstat` describes a link itself, so a link to a folder fails here, as does a missing
        // folder. `root` itself is not examined, and an empty `relative` gives true.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

bool regular_file(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Copies a regular file without following a link at either end; replaces `to`.
bool copy_regular(const fs::path& from, const fs::path& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    // Checked on the open descriptor, so the file examined is the very one that is read.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[64 * 1024];
    while (ok) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Zero is the end of the file and means success; a negative count is a read error.
            ok = n == 0;
            break;
        }
        // A write may take less than it was given: if 40000 of 65536 bytes go out, the next round
        // sends the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
    }
    ::close(in);
    // A write error may surface only at close, and `prepare` deletes the original on the strength
    // of this result.
    if (::close(out) != 0)
        ok = false;
    return ok;
}

// A missing path, a folder or a link is left alone without an error.
void remove_regular(const fs::path& path) {
    if (regular_file(path))
        ::unlink(path.c_str());
}

// Strictly below `folder`, component by component (both canonical).
bool inside(const fs::path& path, const fs::path& folder) {
    // Comparing components, not text, keeps "/a/bc" out of "/a/b". The folder itself is not inside
    // either: its components run out together with the folder's, so the last test fails.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue;
        if (p == path.end() || *p != *f)
            return false;
    }
    return p != path.end();
}

}  // namespace

void load_if_needed(Book& book) {
    if (book.loaded)
        return;
    book.items.clear();
    book.may_save = true;
    if (auto file = book_file()) {
        // The callback's false marks a line that is no conflict; the reader's answer then decides
        // whether the file may be overwritten later.
        book.may_save = line_file::read(*file, kBookLimit, [&](std::string_view line) {
                            auto item = parse_line(line);
                            if (item)
                                book.items.push_back(std::move(*item));
                            return item.has_value();
                        }) == line_file::Replace::allowed;
    }
    // Set last, so a load that throws is tried again on the next use.
    book.loaded = true;
}

std::vector<ConflictItem> list() {
    return lock([](Book& book) { return book.items; });
}

// Returns a copy, which stays valid once the lock is released. With duplicate ids the first one
// wins, as in `prepare`.
std::optional<ConflictItem> find(const std::string& id) {
    return lock([&](Book& book) -> std::optional<ConflictItem> {
        for (const auto& item : book.items) {
            if (item.id == id)
                return item;
        }
        return std::nullopt;
    });
}

nlohmann::ordered_json to_json(const ConflictItem& item) {
    nlohmann::ordered_json j;
    j["id"] = item.id;
    j["parent"] = item.parent;
    j["originalName"] = item.original_name;
    j["copyName"] = item.copy_name;
    j["nodeId"] = item.node_id;
    j["serverId"] = item.server_id;
    return j;
}

nlohmann::ordered_json to_json(const std::vector<ConflictItem>& items) {
    auto j = nlohmann::ordered_json::array();
    for (const auto& item : items)
        j.push_back(to_json(item));
    return j;
}

std::optional<ConflictItem> parse_line(std::string_view line) {
    auto fields = split(line, '\t');
    // The sixth field is optional and further ones are ignored. "7\t\tplan.txt\tplan (1).txt\tn1"
    // has five fields: its parent and server id come out empty, and it is accepted.
    if (fields.size() < 5)
        return std::nullopt;
    ConflictItem item{
        text::trim(fields[0]), text::trim(fields[1]),
        text::trim(fields[2]), text::trim(fields[3]),
        text::trim(fields[4]), fields.size() > 5 ? text::trim(fields[5]) : std::string()};
    if (item.id.empty() || item.original_name.empty() || item.copy_name.empty() ||
        item.node_id.empty())
        return std::nullopt;
    return item;
}

// Lines that `parse_line` refuses, blank ones included, are skipped silently, so empty content
// gives an empty list.
std::vector<ConflictItem> parse_book(std::string_view content) {
    std::vector<ConflictItem> items;
    for (auto line : split(content, '\n')) {
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (auto item = parse_line(line))
            items.push_back(std::move(*item));
    }
    return items;
}

// Writes all six fields even when the last is empty, and puts newlines only between items, so the
// text has no trailing newline.
std::string format_book(const std::vector<ConflictItem>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (i > 0)
            out += '\n';
        out += item.id + '\t' + item.parent + '\t' + item.original_name + '\t' + item.copy_name +
               '\t' + item.node_id + '\t' + item.server_id;
    }
    return out;
}

// Skipping empty segments makes "/a//b" and "a/b" give the same path. A ".." is not refused here;
// `prepare` runs `safe_fields` before it calls this.
fs::path child(const fs::path& root, std::string_view relative) {
    fs::path out = root;
    for (auto segment : split(relative, '/')) {
        if (!segment.empty())
            out /= fs::path(std::string(segment));
    }
    return out;
}

std::optional<fs::path> data_dir() {
    if (const char* home = std::getenv("HARBEX_HOME"))
        return fs::path(home);
    if (const char* local = std::getenv("LOCALAPPDATA"))
        return fs::path(local) / "harbex";
    if (const char* profile = std::getenv("USERPROFILE"))
        return fs::path(profile) / "AppData" / "Local" / "harbex";
    return std::nullopt;
}

Result<fs::path> temp_dir() {
    auto dir = data_dir();
    if (!dir)
        return fail(std::string(kNoStaging));
    return *dir / "conflict-temp";
}

Result<Prepared> prepare(const fs::path& root, const std::string& id, std::string_view action) {
    // The lock is held through the file work, so two resolutions of one id cannot overlap: after
    // the first succeeds, the second gets `kGone`. Each failure returns before the erase, so the
    // conflict stays listed and can be tried again.
    return lock([&](Book& book) -> Result<Prepared> {
        auto it = std::find_if(book.items.begin(), book.items.end(),
                               [&](const ConflictItem& item) { return item.id == id; });
        if (it == book.items.end())
            return fail(std::string(kGone));
        const ConflictItem& item = *it;
        if (!safe_fields(item))
            return fail(std::string(kRefused));

        const fs::path folder = child(root, item.parent);
        const fs::path copy = folder / item.copy_name;
        Prepared outcome;
        // Both files stay as they are; only the entry goes.
        if (action == "keep_both") {
        } else if (action == "keep_remote") {
            // A copy that is already gone is no error here, unlike in `keep_local`, since there is
            // nothing left to upload.
            if (real_folders(root, item.parent))
                remove_regular(copy);
        } else if (action == "keep_local") {
            if (!real_folders(root, item.parent) || !regular_file(copy))
                return fail(std::string(kCopyMissing));
            auto staging = temp_dir();
            if (!staging)
                return fail(std::string(kNoStaging));
            // One subfolder per id, so two conflicts over files with the same original name do not
            // overwrite each other.
            const fs::path slot = *staging / item.id;
            if (auto made = files::create_dirs(slot); !made)
                return fail(std::string(kNoStaging));
            const fs::path staged = slot / item.original_name;
            // Copied and then removed, not renamed, because a rename fails when the staging folder
            // is on another file system. The local copy is deleted only after the whole copy
            // succeeded.
            if (!copy_regular(copy, staged))
                return fail(std::string(kCopyFailed));
            remove_regular(copy);
            outcome = Staged{folder, staged};
        } else {
            return fail(std::string(kRefused));
        }
        // This ends the life of `item`; `outcome` holds its own paths and stays valid.
        book.items.erase(it);
        if (book.may_save)
            save(book.items);
        return outcome;
    });
}

void discard_temps(const std::vector<fs::path>& paths) {
    auto staging = temp_dir();
    if (!staging)
        return;
    std::error_code ec;
    // Fails when the staging folder does not exist, and then there is nothing to remove.
    const fs::path base = fs::canonical(*staging, ec);
    if (ec)
        return;
    for (const auto& path : paths) {
        // Only what really lies in the staging folder, after every link is resolved.
        const fs::path real = fs::canonical(path, ec);
        if (ec || !inside(real, base) || !regular_file(real))
            continue;
        if (::unlink(real.c_str()) != 0)
            continue;
        // For "<base>/7/plan.txt" this removes "<base>/7", and `rmdir` refuses if other files
        // remain in it. For a file directly in the staging folder the parent is `base`, which is
        // not inside itself, so it stays.
        if (inside(real.parent_path(), base))
            ::rmdir(real.parent_path().c_str());
    }
}

void reset_for_tests() {
    BOOK.with([](Book& book) { book = Book{}; });
}

}  // namespace harbex_desktop::conflicts
