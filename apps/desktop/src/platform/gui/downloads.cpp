/*
 * Turns a suggested name into an empty file reserved for one download, and settles when and how a
 * download is reported. The folder from download_folder and the name from safe_download_name go to
 * reserve_download, which tries numbered variants until one can be created. Both naming steps cut
 * to the same byte limit, so a number added later does not make the name too long. No state is
 * kept between calls.
 */
#include "platform/gui/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/text.hpp"

namespace harbex_desktop::platform {
namespace {

// The web view writes a download to "<name>.wkdownload" and renames it when done, so the name
// leaves room for that suffix within the file system's 255 bytes.
constexpr std::size_t kNameBytes = 255 - std::string_view(".wkdownload").size();
constexpr int kTries = 10000;

// Cuts to `limit` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string_view s, std::size_t limit) {
    if (s.size() <= limit)
        return std::string(s);
    // s[end] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut moves
    // back to the character's lead byte, so a two-byte character with limit 1 gives an empty
    // string.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return std::string(s.substr(0, end));
}

// "report.pdf" -> {"report", ".pdf"}; a leading dot does not start an extension.
std::pair<std::string, std::string> split_extension(const std::string& name) {
    // The last dot counts: "archive.tar.gz" gives {"archive.tar", ".gz"}.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

std::string numbered(const std::string& name, int n) {
    if (n == 0)
        return name;
    auto [stem, ext] = split_extension(name);
    const std::string mark = " (" + std::to_string(n) + ")";
    // Room for the number comes out of the stem: a 244-byte name ending in ".pdf" with n = 1 keeps
    // 236 stem bytes, then " (1)" and ".pdf", 244 again.
    ext = cut_utf8(ext, kNameBytes / 2);
    return cut_utf8(stem, kNameBytes - mark.size() - ext.size()) + mark + ext;
}

}  // namespace

bool progress_due(std::uint64_t last_received, std::chrono::steady_clock::time_point last_at,
                  std::uint64_t received, std::chrono::steady_clock::time_point now) {
    return received != last_received && now - last_at >= kProgressSpacing;
}

std::filesystem::path download_folder(std::optional<std::string_view> xdg_download_dir,
                                      std::optional<std::filesystem::path> listed,
                                      const std::filesystem::path& home) {
    if (xdg_download_dir && !text::trim_ows(*xdg_download_dir).empty() &&
        text::trim_ows(*xdg_download_dir).front() == '/')
        return std::filesystem::path(std::string(text::trim_ows(*xdg_download_dir)));
    if (listed && !listed->empty() && listed->is_absolute() && *listed != home)
        return *listed;
    return home / "Downloads";
}

std::string safe_download_name(std::string_view suggested) {
    const auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string kept;
    for (char c : suggested) {
        // Compared unsigned: bytes from 0x80 up, negative in a signed char, are parts of UTF-8
        // characters and must stay.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F)
            kept += c;
    }
    std::string name(text::trim_ows(kept));
    if (name.empty() || name == "." || name == "..")
        return "download";
    if (name.size() <= kNameBytes)
        return name;
    auto [stem, ext] = split_extension(name);
    // Half the limit at most, so an overlong extension cannot squeeze out the stem.
    ext = cut_utf8(ext, kNameBytes / 2);
    return cut_utf8(stem, kNameBytes - ext.size()) + ext;
}

std::optional<std::filesystem::path> reserve_download(const std::filesystem::path& folder,
                                                      const std::string& name) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int n = 0; n < kTries; ++n) {
        const auto candidate = folder / numbered(name, n);
        // O_EXCL makes the check and the creation one step; testing for existence first would let
        // another process take the name in between.
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Another number helps only when the name is taken; a missing or read-only folder would
        // refuse them all.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

std::string download_failure_text(unsigned http_status, DownloadFault fault) {
    // The status outranks the fault: 403 with `destination` still reads as a refusal.
    if (http_status >= 400)
        return "下载没有完成：云盘服务拒绝了这次下载（HTTP " + std::to_string(http_status) + "）";
    if (fault == DownloadFault::destination)
        return "下载没有完成：无法写入下载文件夹";
    return "下载没有完成：网络连接中断";
}

}  // namespace harbex_desktop::platform
