/*
 * Keeps a ledger of uploaded files and folders in memory and mirrors it to a tab-separated text
 * file. An acknowledgement enters through ack, which loads the file on the first call, turns each
 * path into a key relative to the sync root, looks at the disk again to record sizes and times,
 * and then rewrites the whole file. Loading has to come before recording and saving, since a
 * rewrite from a ledger that was never loaded would drop the earlier entries. The ledger and its
 * two flags are shared state and are touched here only inside RUNTIME.with.
 */
#include "sync/local_sync.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "core/files.hpp"
#include "core/local_files.hpp"
#include "core/text.hpp"
#include "sync/conflicts.hpp"
#include "sync/line_file.hpp"

namespace harbex_desktop::local_sync {
namespace fs = std::filesystem;

Guarded<Runtime> RUNTIME{"local sync"};

namespace {

// One line per file synced (its path and what it was when uploaded): a million files with
// long paths still fit.
constexpr std::size_t kLedgerLimit = 512u * 1024 * 1024;

// Decimal, with the optional leading "+" that the file may carry.
std::optional<std::uint64_t> parse_u64(std::string_view s) {
    if (s.starts_with('+'))
        s.remove_prefix(1);
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // from_chars reports overflow through ec and stops at the first character that is no digit, so
    // comparing end with the end of the text is what rejects "12x".
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return n;
}

// The path's parts, as the file system spells them, without empty or "." parts.
std::vector<fs::path> parts(const fs::path& p) {
    std::vector<fs::path> out;
    for (const auto& part : p) {
        if (part.empty() || part == ".")
            continue;
        out.push_back(part);
    }
    return out;
}

// Canonical form needs an existing path; when that fails the path is used as it was given, so a
// deleted file can still be compared by its spelling.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    auto c = fs::canonical(p, ec);
    return ec ? p : c;
}

// Whole milliseconds, rounded down: 5 s and 250,000,000 ns give 5250. Times before the epoch
// become 0, because the result is unsigned.
std::uint64_t mtime_ms(const struct stat& st) {
    if (st.st_mtim.tv_sec < 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

}  // namespace

std::optional<fs::path> ledger_file() {
    if (const char* local = std::getenv("LOCALAPPDATA"))
        return fs::path(local) / "harbex" / "local-sync.txt";
    if (const char* profile = std::getenv("USERPROFILE"))
        return fs::path(profile) / "AppData" / "Local" / "harbex" / "local-sync.txt";
    return std::nullopt;
}

bool parse_line(std::string_view line, Ledger& ledger) {
    auto t1 = line.find('\t');
    // Without a first tab the second search is skipped, since npos + 1 would wrap to 0 and start
    // over at the beginning of the line.
    auto t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
    if (t1 == std::string_view::npos || t1 == 0 || t2 == std::string_view::npos)
        return false;
    // A third tab ends the time field and the rest is ignored, so "a/b", "12", "5000", "x" joined
    // by tabs is stored as a/b with {12, 5000}.
    auto t3 = line.find('\t', t2 + 1);
    auto size = parse_u64(line.substr(t1 + 1, t2 - t1 - 1));
    auto time = parse_u64(
        line.substr(t2 + 1, t3 == std::string_view::npos ? std::string_view::npos : t3 - t2 - 1));
    if (!size || !time)
        return false;
    // A path that occurs twice keeps the values of its later line.
    ledger[std::string(line.substr(0, t1))] = {*size, *time};
    return true;
}

Ledger parse_ledger(std::string_view text) {
    Ledger ledger;
    std::size_t start = 0;
    // start may equal the size after a final line feed; that last pass sees an empty line, which
    // parse_line turns down.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        (void)parse_line(line, ledger);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return ledger;
}

std::string format_ledger(const Ledger& ledger) {
    std::vector<std::string> lines;
    lines.reserve(ledger.size());
    for (const auto& [rel, meta] : ledger)
        lines.push_back(rel + '\t' + std::to_string(meta.first) + '\t' +
                        std::to_string(meta.second));
    // Whole lines by their bytes: a folder's own line (path, tab) before its entries (path, "/").
    std::sort(lines.begin(), lines.end());
    std::string out;
    // Line feeds go between lines only, so there is none at the end and an empty ledger gives an
    // empty text.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

void save_ledger(const Ledger& ledger, const fs::path& file) {
    (void)files::create_dirs(file.parent_path());
    (void)files::write(file, format_ledger(ledger));
}

std::optional<std::string> rel_of(const fs::path& root, const fs::path& path) {
    const auto base = parts(resolved(root));
    const auto full = parts(resolved(path));
    // Whole parts are compared, not characters, so /data/sync2 does not count as below /data/sync,
    // while /data/sync/a/b leaves "a/b".
    if (full.size() < base.size() || !std::equal(base.begin(), base.end(), full.begin()))
        return std::nullopt;
    std::string rel;
    for (auto it = full.begin() + static_cast<std::ptrdiff_t>(base.size()); it != full.end();
         ++it) {
        // A ".." can survive when resolved had to fall back to the given spelling; accepting it
        // would let a key point outside the root.
        if (*it == ".." || *it == "/" || it->has_root_name())
            return std::nullopt;
        if (!rel.empty())
            rel += '/';
        rel += text::lossy_utf8(it->native());
    }
    if (rel.empty())
        return std::nullopt;
    return rel;
}

void write_node(Ledger& ledger, const fs::path& path, const std::string& rel) {
    struct stat st {};
    // A path that is gone by now adds nothing, and an entry it already had stays.
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISREG(st.st_mode)) {
        ledger[rel] = {static_cast<std::uint64_t>(st.st_size), mtime_ms(st)};
        return;
    }
    if (!S_ISDIR(st.st_mode))
        return;  // links, devices, sockets: neither recorded nor followed
    // Recorded before the listing is opened, so a folder that cannot be read still gets its own
    // entry.
    ledger[rel] = {0, 0};
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec)
        return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::string name = text::lossy_utf8(it->path().filename().native());
        if (local_files::junk_name(name))
            continue;
        write_node(ledger, it->path(), rel.empty() ? name : rel + "/" + name);
    }
}

void ack(const fs::path& root, const std::vector<fs::path>& paths) {
    RUNTIME.with([&](Runtime& rt) {
        auto file = ledger_file();
        if (!rt.loaded) {
            rt.ledger.clear();
            rt.may_save = true;
            if (file) {
                // Entries go straight into the live ledger, so the readable ones are used in
                // memory even when the answer is refused and the file may not be rewritten.
                rt.may_save = line_file::read(*file, kLedgerLimit, [&](std::string_view line) {
                                  return parse_line(line, rt.ledger);
                              }) == line_file::Replace::allowed;
            }
            rt.loaded = true;
        }
        for (const auto& path : paths) {
            if (auto rel = rel_of(root, path))
                write_node(rt.ledger, path, *rel);
        }
        // A refused load is not repeated, so for the rest of the process new entries are then held
        // in memory only.
        if (file && rt.may_save)
            save_ledger(rt.ledger, *file);
    });
    conflicts::discard_temps(paths);
}

}  // namespace harbex_desktop::local_sync
