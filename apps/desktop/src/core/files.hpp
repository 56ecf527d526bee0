#pragma once
// Small files of the data and state folders: read whole, replaced whole.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace harbex_desktop::files {

// The most a small state file (a setting, a name, an identifier, the app icon) can hold.
inline constexpr std::size_t kSmallFileLimit = 4u * 1024 * 1024;

// The whole state file: nullopt when there is none. It must be a regular file (a link is
// followed) of at most `limit` bytes; anything else (a FIFO, a device, a folder, a file
// larger than its content can ever be) is refused without blocking and without reading it.
// The error is the system's error text, or a text saying why the file was refused.
Result<std::optional<std::string>> read_state(const std::filesystem::path& path, std::size_t limit);

// The whole file as bytes, or nothing when it cannot be read. A refused file (see read_state)
// is named in one line on standard error.
std::optional<std::string> read(const std::filesystem::path& path,
                                std::size_t limit = kSmallFileLimit);

// The whole file when it is readable and valid UTF-8.
std::optional<std::string> read_utf8(const std::filesystem::path& path);

// What the shell's own folders and files are made with: they hold the user's state and are the
// user's alone.
inline constexpr unsigned kPrivateFolder = 0700;
inline constexpr unsigned kPrivateFile = 0600;

// Replaces the file's content in one step: the new content is written to a temporary file
// beside it, flushed to the disk and renamed over the old file, so a write that fails or is cut
// short (a full disk, an exit) leaves the old content whole. A link is written through to its
// target; an existing file keeps its permission bits, a new one is owner-only (0600). The
// error is the system's error text.
Status write(const std::filesystem::path& path, std::string_view content);

// Adds the content at the end of the file, creating it owner-only (0600) when missing, and
// flushes it to the disk. A link is not followed. The error is the system's error text.
Status append(const std::filesystem::path& path, std::string_view content);

// Removes from the folder the temporary files that `write` leaves when it is cut short by a
// kill or a power loss (".<name>.<12 hexadecimal digits>.tmp", regular files only). Only for a
// start-up, while no other write can be under way. Answers how many were removed.
std::size_t remove_interrupted_writes(const std::filesystem::path& folder);

// Creates the folder with every missing parent, each owner-only (0700); folders that exist keep
// their bits. The error is the system's error text.
Status create_dirs(const std::filesystem::path& path);

// The same, and a folder of the user's that exists with bits for others (made by an older
// build, or by a library with its own modes) is narrowed to owner-only: what the web view keeps
// there, cookies and cache included, is readable by its owner alone.
Status create_private_dirs(const std::filesystem::path& path);

// The system's text for an errno value.
std::string errno_text(int err);

}  // namespace harbex_desktop::files
