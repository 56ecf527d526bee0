#pragma once
// Local files handed to the page: the registry of picked files, the conversion of picked paths
// into entries, and the ranged read that the gateway's file endpoint serves.

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace harbex_desktop::local_files {

// A local file or folder as the page receives it.
struct ShellEntry {
    std::string token;  // 32 lower-case hex digits for a file, "" for a folder
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t modified = 0;  // milliseconds since the epoch
    std::string path;            // relative to the folder holding the picked item, "/"-joined
    bool directory = false;
};

// The JSON form sent to the page: keys in the field order above.
void to_json(nlohmann::ordered_json& out, const ShellEntry& entry);

// A file as it was picked: its path and which file it was then (device and inode), so that a
// path swapped afterwards for another file or a link to one is never read.
struct PickedFile {
    std::filesystem::path path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

using TokenMap = std::map<std::string, PickedFile>;

// The registry behind the "local files" lock.
struct Library {
    TokenMap files;                           // token -> picked file, as walked
    std::vector<std::filesystem::path> drop;  // the latest drop, not yet consumed
};

inline constexpr std::size_t kMaxEntries = 20000;
inline constexpr std::uint64_t kMaxRead = 16ull * 1024 * 1024;

// The result of a ranged read of a picked file.
struct LocalRead {
    std::uint16_t status = 404;  // 200 whole file, 206 range, 404 unreadable, 416 range refused
    std::string bytes;
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    std::uint64_t total = 0;
};

// Names never handed to the page or recorded: thumbs.db, desktop.ini, "~$…", "….tmp",
// "….crdownload", "….partial" (ASCII case folded).
bool junk_name(std::string_view name);

// The steps of an import; `import_paths` on the shared state runs them under the lock.
Result<std::string> relative_path(const std::filesystem::path& path,
                                  const std::filesystem::path& root);
Status add_dir(const std::filesystem::path& folder, const std::filesystem::path& root,
               std::vector<ShellEntry>& entries);
Status add_file(const std::filesystem::path& file, const std::filesystem::path& root,
                std::vector<ShellEntry>& entries, TokenMap& tokens);
Status walk_dir(const std::filesystem::path& folder, const std::filesystem::path& root,
                std::vector<ShellEntry>& entries, TokenMap& tokens);
Result<std::vector<ShellEntry>> import(const std::vector<std::filesystem::path>& paths,
                                       TokenMap& tokens);

// Which slice of a file of `total` bytes a Range text asks for: status 200/206 with start and
// exclusive end, or 416. Pure, so the grammar can be tested and fuzzed on its own.
struct Slice {
    std::uint16_t status = 416;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
Slice plan_slice(std::optional<std::string_view> range, std::uint64_t total);

// An open file descriptor, closed by its owner.
class OpenFile {
  public:
    OpenFile() = default;
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile();
    OpenFile(OpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OpenFile& operator=(OpenFile&& other) noexcept;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// A picked file opened for one read, and the slice of it that the range asks for. The bytes
// are read by the caller, piece by piece (`read_exact`), so that no lock is held meanwhile.
struct OpenRead {
    std::uint16_t status = 404;  // as in LocalRead; `file` is open for 200 and 206
    OpenFile file;
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    std::uint64_t total = 0;
};

// The file behind a token, when the token is well formed and registered (the caller holds the
// registry's lock).
std::optional<PickedFile> picked_file(const TokenMap& tokens, std::string_view token);

// Opens the picked file as it is now, without following a link, and plans the slice for
// `range`; a path that now names another file (or a link) reads as unknown (404).
OpenRead open_read(const PickedFile& file, std::optional<std::string_view> range);

// Fills `out` from `offset`: false when the read fails or the file ends first (it shrank
// since it was opened).
bool read_exact(const OpenFile& file, std::uint64_t offset, std::span<char> out);

// The whole slice at once.
LocalRead read_all(OpenRead opened);

// The read of a registered file (the caller holds the registry's lock).
LocalRead read(const TokenMap& tokens, std::string_view token,
               std::optional<std::string_view> range);

}  // namespace harbex_desktop::local_files
