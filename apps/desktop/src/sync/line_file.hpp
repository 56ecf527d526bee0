#pragma once
// The line files of the sync drive (the upload ledger, the conflict book) are rewritten whole
// from what was read. A line that cannot be read (not UTF-8, or not an entry) must not vanish
// with that rewrite, and must not take its readable neighbours with it: every readable line is
// taken, and the file as it was is kept beside it as "<name>.broken" before anything replaces
// it, with one line on standard error.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace harbex_desktop::line_file {

// Whether the file may be replaced with what was taken from it.
enum class Replace { allowed, refused };

// Hands every line (its LF or CR LF end removed) that is valid UTF-8 to `take`, which answers
// whether it is an entry; empty lines are passed over. A missing file has no lines. Refused
// when the file could not be read (among them one that is not a regular file or is larger than
// `limit`, see files::read_state), or when it held unreadable lines that could not be kept
// aside: then what was read is all there is in memory, and the file must stay as it is.
Replace read(const std::filesystem::path& file, std::size_t limit,
             const std::function<bool(std::string_view)>& take);

// "<file>.broken", where the unreadable original goes.
std::filesystem::path broken_copy(const std::filesystem::path& file);

}  // namespace harbex_desktop::line_file
