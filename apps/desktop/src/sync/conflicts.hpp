#pragma once
// The conflict book: conflicts loaded once from conflicts.txt (six tab-separated fields a line),
// listed for the page and resolved locally: keep the local copy (staged for upload), keep the
// cloud version (local copy deleted) or keep both.
//
// Fields come from a file and from cloud names, so they are checked before they touch the file
// system: no "." or ".." segment in `parent`, names that a folder can hold, regular files only,
// no symlink followed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/locks.hpp"
#include "core/result.hpp"

namespace harbex_desktop::conflicts {

struct ConflictItem {
    std::string id;
    std::string parent;  // relative to the sync root, "/"-separated; may be empty
    std::string original_name;
    std::string copy_name;
    std::string node_id;
    std::string server_id;  // may be empty
    bool operator==(const ConflictItem&) const = default;
};

struct Book {
    std::vector<ConflictItem> items;
    bool loaded = false;
    // False when conflicts.txt holds lines that could neither be read nor kept aside: the file
    // is then left as it is rather than replaced by the part that could be read.
    bool may_save = true;
};

extern Guarded<Book> BOOK;

// Runs `fn(Book&)` under the book's lock; the first use of the process loads conflicts.txt.
void load_if_needed(Book& book);
template <class Fn>
decltype(auto) lock(Fn&& fn) {
    return BOOK.with([&](Book& book) -> decltype(auto) {
        load_if_needed(book);
        return std::forward<Fn>(fn)(book);
    });
}

// A copy of the book, in book order (shell_list_conflicts).
std::vector<ConflictItem> list();
std::optional<ConflictItem> find(const std::string& id);

// The page's records: id, parent, originalName, copyName, nodeId, serverId.
nlohmann::ordered_json to_json(const ConflictItem& item);
nlohmann::ordered_json to_json(const std::vector<ConflictItem>& items);

// One line of conflicts.txt, or none when it is not a conflict.
std::optional<ConflictItem> parse_line(std::string_view line);
std::vector<ConflictItem> parse_book(std::string_view text);
std::string format_book(const std::vector<ConflictItem>& items);

// The local half of a resolution: the upload target folder and the staged file.
struct Staged {
    std::filesystem::path folder;
    std::filesystem::path file;
};
using Prepared = std::optional<Staged>;

// "keep_local", "keep_remote" or "keep_both", compared exactly. Removes the item from the book.
Result<Prepared> prepare(const std::filesystem::path& root, const std::string& id,
                         std::string_view action);

// `root` joined with each non-empty "/"-separated segment of `relative`.
std::filesystem::path child(const std::filesystem::path& root, std::string_view relative);

// HARBEX_HOME, else LOCALAPPDATA/harbex, else USERPROFILE/AppData/Local/harbex, else none.
std::optional<std::filesystem::path> data_dir();
// <book folder>/conflict-temp, or "没有地方暂存本地修改".
Result<std::filesystem::path> temp_dir();

// Removes the staged copies among `paths` (regular files inside the staging folder) and their
// folders once empty.
void discard_temps(const std::vector<std::filesystem::path>& paths);

// Test seam: forget the loaded book so the next use loads conflicts.txt again.
void reset_for_tests();

}  // namespace harbex_desktop::conflicts
