#pragma once
// The listing cache: the last successful listing of every remote folder, in sync.sqlite (WAL).
// A Cache is one connection owned by one operation at a time; operations open it, work and drop
// it. A file that cannot be opened as a database is set aside (".broken", ".broken-N") and a
// fresh one takes its place.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "sync_root/provider.hpp"

namespace SQLite {
class Database;
}

namespace harbex_desktop::sync_cache {

using harbex_sync_root::CloudItem;

inline constexpr int kMaxChainDepth = 32;

class Cache {
  public:
    // Creates the folder, opens (quarantining a broken file once) and runs the schema.
    static Result<Cache> open(const std::filesystem::path& path);
    // Opens and runs the schema, nothing more.
    static Result<Cache> open_ready(const std::filesystem::path& path);

    Cache(Cache&&) noexcept;
    Cache& operator=(Cache&&) noexcept;
    ~Cache();

    // Replaces the folder's direct children and marks it listed, in one transaction.
    Status replace_children(const std::string& folder_id, const std::vector<CloudItem>& items);
    // Absent when the folder was never listed; folders first, then names by their bytes.
    Result<std::optional<std::vector<CloudItem>>> stored_children(const std::string& folder_id);
    Result<std::vector<std::string>> listed_directory_ids();
    // The folder names from below the root down to the node; absent when there is no chain
    // through cached folders to "0" within 32 lookups.
    Result<std::optional<std::vector<std::string>>> directory_chain(const std::string& node_id);

    // The connection, for tests that need to look underneath.
    SQLite::Database& database();

  private:
    struct Statements;
    explicit Cache(std::unique_ptr<SQLite::Database> db);
    std::unique_ptr<SQLite::Database> db_;
    std::unique_ptr<Statements> st_;
};

// <data folder>/sync.sqlite
std::filesystem::path default_path();

}  // namespace harbex_desktop::sync_cache
