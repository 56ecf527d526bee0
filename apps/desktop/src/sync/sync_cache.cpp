/*
 * Stores folder listings of the cloud drive in a SQLite file so they can be read back later.
 * Cache::open prepares the file, and replaces one it cannot use with a fresh one after moving the
 * old one aside. replace_children writes a folder's rows together with a "listed:" mark, and
 * stored_children looks for that mark first, which is how an empty folder differs from one never
 * listed. directory_chain climbs the parent ids to build a path of names. All methods share one
 * connection and its prepared statements, and SQLite errors come back as failed results instead of
 * exceptions.
 */
#include "sync/sync_cache.hpp"

#include <sys/stat.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <system_error>

#include "core/device.hpp"
#include "core/files.hpp"
#include "core/text.hpp"

namespace harbex_desktop::sync_cache {
namespace fs = std::filesystem;

namespace {

// Read-write, create, URI names, no per-connection mutex: a Cache belongs to one operation.
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;  // 0x8046
// How long SQLite keeps retrying on a lock held by another connection before the call fails.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kQuarantineSlots = 999;

constexpr const char* kSchema = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE IF NOT EXISTS cache_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS cache_nodes (
  id TEXT PRIMARY KEY,
  parent_id TEXT,
  name TEXT NOT NULL,
  directory INTEGER NOT NULL,
  size INTEGER NOT NULL,
  placeholder INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS cache_state (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS cache_blocks (
  node_id TEXT NOT NULL,
  block_index INTEGER NOT NULL,
  PRIMARY KEY (node_id, block_index)
);
)sql";

constexpr const char* kMarkLookup = "SELECT value FROM cache_state WHERE key = ?1";
// Folders come first, then files, each group by name.
constexpr const char* kChildren =
    "SELECT id, name, directory, size FROM cache_nodes WHERE parent_id = ?1 "
    "ORDER BY directory DESC, name";
// Takes only the direct children; rows further down belong to their own folders' listings.
constexpr const char* kClear = "DELETE FROM cache_nodes WHERE parent_id = ?1";
// The id alone is the key, so an item that now appears in another folder has its row moved there
// rather than stored twice.
constexpr const char* kUpsert =
    "INSERT INTO cache_nodes (id, parent_id, name, directory, size, placeholder, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6) "
    "ON CONFLICT(id) DO UPDATE SET parent_id = excluded.parent_id, name = excluded.name, "
    "directory = excluded.directory, size = excluded.size, placeholder = 1, "
    "updated_at = excluded.updated_at";
constexpr const char* kMark =
    "INSERT INTO cache_state (key, value) VALUES (?1, '1') "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kListedKeys = "SELECT key FROM cache_state WHERE key LIKE 'listed:%'";
constexpr const char* kNode = "SELECT parent_id, name, directory FROM cache_nodes WHERE id = ?1";

constexpr std::string_view kListedPrefix = "listed:";

std::string listed_key(const std::string& folder_id) {
    return std::string(kListedPrefix) + folder_id;
}

std::string read_failure(const std::string& what) {
    return text::format("无法读取目录缓存: {}", what);
}

// A column that is not of the type the schema promises makes the read fail.
struct ColumnTypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// SQLite would quietly convert a value of another type; throwing instead lets the calling method
// report the read as failed.
std::string text_column(const SQLite::Column& c) {
    if (!c.isText())
        throw ColumnTypeError(text::format("Invalid column type for {}", c.getName()));
    return c.getString();
}

std::int64_t int_column(const SQLite::Column& c) {
    if (!c.isInteger())
        throw ColumnTypeError(text::format("Invalid column type for {}", c.getName()));
    return c.getInt64();
}

// Looks at the entry itself without following links, so a dangling link also counts as a name
// already taken.
bool exists_at(const fs::path& path) {
    std::error_code ec;
    auto st = fs::symlink_status(path, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

// Tries "sync.sqlite.broken", then "sync.sqlite.broken-1" up to "-999", and fails once all 1000
// names are taken, so that no earlier copy is overwritten.
Result<fs::path> quarantine_name(const fs::path& path) {
    fs::path plain = path.string() + ".broken";
    if (!exists_at(plain))
        return plain;
    for (int n = 1; n <= kQuarantineSlots; ++n) {
        fs::path numbered = path.string() + ".broken-" + std::to_string(n);
        if (!exists_at(numbered))
            return numbered;
    }
    return fail("损坏的同步缓存太多，无法继续隔离");
}

Result<fs::path> quarantine(const fs::path& path) {
    auto target = quarantine_name(path);
    if (!target)
        return fail(target.error());
    std::error_code ec;
    fs::rename(path, *target, ec);
    if (ec)
        return fail(text::format("无法隔离损坏的同步缓存: {}", ec.message()));
    return *target;
}

std::int64_t unix_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return secs < 0 ? 0 : secs;
}

bool blank(const std::string& s) {
    return text::trim(s).empty();
}

// Compiles the statement on first use and hands it out ready for new values. SQLite refuses to
// bind to a statement that is still in the middle of its rows, as after the single step in
// directory_chain, so the reset must come before any bind. Clearing the bindings keeps values of
// the previous use from carrying over.
SQLite::Statement& prepared(std::optional<SQLite::Statement>& slot, SQLite::Database& db,
                            const char* sql) {
    if (!slot)
        slot.emplace(db, sql);
    slot->reset();
    slot->clearBindings();
    return *slot;
}

}  // namespace

// Prepared once per connection, on first use.
struct Cache::Statements {
    std::optional<SQLite::Statement> mark_lookup, children, clear, upsert, mark, listed_keys, node;
};

Cache::Cache(std::unique_ptr<SQLite::Database> db)
    : db_(std::move(db)), st_(std::make_unique<Statements>()) {}
Cache::Cache(Cache&&) noexcept = default;
Cache& Cache::operator=(Cache&& other) noexcept {
    st_ = std::move(other.st_);  // the old statements go before their connection
    db_ = std::move(other.db_);
    return *this;
}
Cache::~Cache() {
    st_.reset();  // statements are finalised before their connection closes
}

SQLite::Database& Cache::database() {
    return *db_;
}

fs::path default_path() {
    return device::data_dir() / "sync.sqlite";
}

Result<Cache> Cache::open_ready(const fs::path& path) {
    std::unique_ptr<SQLite::Database> db;
    std::error_code ec;
    // Has to be asked before the connection is opened, because opening creates the file. An
    // existing file keeps the permissions it has.
    const bool created = !fs::exists(path, ec);
    try {
        db = std::make_unique<SQLite::Database>(path.string(), kOpenFlags, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db->getHandle(), 1);
        // The listing is the user's alone; SQLite gives its journal files the same bits.
        if (created)
            (void)::chmod(path.c_str(), files::kPrivateFile);
    } catch (const std::exception& e) {
        return fail(text::format("无法打开同步缓存: {}", e.what()));
    }
    try {
        // SQLite reads the file lazily, so content that is not a database usually shows up here
        // and not when the connection is opened. The statements can be run on every open, as the
        // tables are only created where they are absent.
        db->exec(kSchema);
    } catch (const std::exception& e) {
        return fail(text::format("无法初始化同步缓存: {}", e.what()));
    }
    return Cache(std::move(db));
}

// Returns a usable cache, or the reason there is none. The first error is handed back unchanged
// when there is nothing worth moving; otherwise the old file is renamed and one more attempt is
// made, with no further retry after that.
Result<Cache> Cache::open(const fs::path& path) {
    if (path.has_parent_path() && !path.parent_path().empty()) {
        if (auto made = files::create_dirs(path.parent_path()); !made)
            return fail(text::format("无法创建同步缓存目录: {}", made.error()));
    }
    auto first = open_ready(path);
    if (first)
        return first;

    std::error_code ec;
    // Only a regular file is moved: a folder at this path, or a file that was never created,
    // leaves the first error as the answer. The failed attempt has closed its connection by now,
    // so the rename does not pull the file from under it.
    if (!fs::is_regular_file(path, ec))
        return first;
    // An empty file holds nothing to keep: it failed for want of room or rights, which a fresh
    // file would not mend. Setting it aside would only add another empty copy each time.
    if (auto size = fs::file_size(path, ec); ec || size == 0)
        return first;
    // Whatever went wrong (damage, a lock held past the busy timeout), the file is set aside so
    // the drive keeps working with a fresh cache; nothing is deleted.
    auto moved = quarantine(path);
    if (!moved)
        return fail(text::format("{}；缓存也无法隔离: {}", first.error(), moved.error()));
    // Said once, here: the next open finds the fresh file and has nothing to set aside.
    std::fprintf(stderr, "%s\n",
                 text::format("同步缓存打不开（{}），已移到 {}，换用新的缓存", first.error(),
                              text::lossy_utf8(moved->native()))
                     .c_str());
    // SQLite finds these companions by the database's name, so any left at the old name would be
    // paired with the fresh file. They must go before it is opened; an absent one is no error.
    fs::remove(path.string() + "-wal", ec);
    fs::remove(path.string() + "-shm", ec);
    auto fresh = open_ready(path);
    if (!fresh)
        return fail(text::format("同步缓存已隔离，但仍无法重建: {}", fresh.error()));
    return fresh;
}

// Replaces the stored listing of one folder as a single transaction: clear, insert, mark, commit.
// If any step fails the former listing and mark remain as they were. An empty list is valid and
// still sets the mark, recording that the folder is known to be empty.
Status Cache::replace_children(const std::string& folder_id, const std::vector<CloudItem>& items) {
    if (folder_id.empty())
        return fail("缺少目录标识");
    const std::int64_t now = unix_seconds();
    try {
        SQLite::Transaction tx(*db_);
        auto& clear = prepared(st_->clear, *db_, kClear);
        clear.bind(1, folder_id);
        clear.exec();
        for (const auto& item : items) {
            // Entries without an id or a visible name are left out, and the rest of the listing is
            // still stored.
            if (item.id.empty() || blank(item.name))
                continue;
            auto& upsert = prepared(st_->upsert, *db_, kUpsert);
            upsert.bind(1, item.id);
            upsert.bind(2, folder_id);
            upsert.bind(3, item.name);
            upsert.bind(4, static_cast<std::int64_t>(item.directory ? 1 : 0));
            upsert.bind(5, static_cast<std::int64_t>(item.size));
            upsert.bind(6, now);
            upsert.exec();
        }
        auto& mark = prepared(st_->mark, *db_, kMark);
        mark.bind(1, listed_key(folder_id));
        mark.exec();
        tx.commit();
    } catch (const std::exception& e) {
        // The transaction's destructor has rolled everything of this call back.
        return fail(text::format("无法保存目录: {}", e.what()));
    }
    return {};
}

// Three answers are possible: no value when the folder was never listed, a list (perhaps empty)
// when it was, and an error when its rows cannot be read. A failed lookup of the mark counts as
// never listed and not as an error.
Result<std::optional<std::vector<CloudItem>>> Cache::stored_children(const std::string& folder_id) {
    try {
        auto& mark = prepared(st_->mark_lookup, *db_, kMarkLookup);
        mark.bind(1, listed_key(folder_id));
        if (!mark.executeStep())
            return std::optional<std::vector<CloudItem>>();
        (void)mark.getColumn(0);
    } catch (const std::exception&) {
        return std::optional<std::vector<CloudItem>>();
    }
    try {
        std::vector<CloudItem> items;
        auto& rows = prepared(st_->children, *db_, kChildren);
        rows.bind(1, folder_id);
        while (rows.executeStep()) {
            CloudItem item;
            item.id = text_column(rows.getColumn(0));
            item.name = text_column(rows.getColumn(1));
            item.directory = int_column(rows.getColumn(2)) != 0;
            auto size = int_column(rows.getColumn(3));
            // A negative stored size is read as 0, since the cast would otherwise turn -1 into a
            // huge unsigned number.
            item.size = size < 0 ? 0 : static_cast<std::uint64_t>(size);
            items.push_back(std::move(item));
        }
        return std::optional<std::vector<CloudItem>>(std::move(items));
    } catch (const std::exception& e) {
        return fail(read_failure(e.what()));
    }
}

Result<std::vector<std::string>> Cache::listed_directory_ids() {
    try {
        std::vector<std::string> ids;
        auto& rows = prepared(st_->listed_keys, *db_, kListedKeys);
        while (rows.executeStep()) {
            std::string key = text_column(rows.getColumn(0));
            // LIKE ignores ASCII case; only the exact prefix names a listed mark.
            if (!key.starts_with(kListedPrefix) || key.size() == kListedPrefix.size())
                continue;
            // "listed:42" yields "42". The query sets no order, so callers cannot count on one.
            ids.push_back(key.substr(kListedPrefix.size()));
        }
        return ids;
    } catch (const std::exception& e) {
        return fail(read_failure(e.what()));
    }
}

// Names from the top folder down to the node, which must itself be a folder. With folder 7 "b"
// inside 3 "a" inside "0", the climb collects "b", "a" and returns them reversed as "a", "b". No
// value means that no usable path exists; an error means that the read failed.
Result<std::optional<std::vector<std::string>>> Cache::directory_chain(const std::string& node_id) {
    using Chain = std::optional<std::vector<std::string>>;
    if (node_id == "0")
        return Chain(std::vector<std::string>{});
    std::string current = node_id;
    std::vector<std::string> names;
    try {
        // The bound ends the climb when parent ids form a loop. Reaching "0" is noticed at the
        // start of the next pass, which also counts, so the longest chain returned has
        // kMaxChainDepth - 1 names.
        for (int lookups = 0; lookups < kMaxChainDepth; ++lookups) {
            if (current == "0")
                return Chain(std::vector<std::string>(names.rbegin(), names.rend()));
            auto& row = prepared(st_->node, *db_, kNode);
            row.bind(1, current);
            if (!row.executeStep())
                return Chain();
            auto parent = row.getColumn(0);
            // A row without a parent continues with an empty id; replace_children stores no such
            // id, so the next lookup finds nothing and the answer is no value.
            std::string parent_id = parent.isNull() ? std::string() : text_column(parent);
            std::string name = text_column(row.getColumn(1));
            if (int_column(row.getColumn(2)) == 0)
                return Chain();
            // One name that Windows would not accept rules out the whole chain, as leaving it out
            // would give the path of a different folder.
            if (!harbex_sync_root::windows_name_ok(name))
                return Chain();
            names.push_back(std::move(name));
            current = std::move(parent_id);
        }
    } catch (const std::exception& e) {
        return fail(read_failure(e.what()));
    }
    return Chain();
}

}  // namespace harbex_desktop::sync_cache
