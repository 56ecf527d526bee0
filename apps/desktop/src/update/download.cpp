/*
 * Streams an installer into a partial file while hashing it, and renames it to its final name once
 * the digest matches. The download takes the install lock before cleaning the folder and passes it
 * on with the result. Two callbacks drive the transfer: the first judges the response head and
 * opens the file, the second counts, hashes and writes each chunk. They report problems through
 * captured variables, which are examined after the stream ends and before the digest is finished
 * and the file committed.
 */
#include "update/download.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <system_error>

#include "core/files.hpp"
#include "core/text.hpp"
#include "update/cleanup.hpp"
#include "update/names.hpp"
#include "update/release_check.hpp"
#include "update/web_url.hpp"

namespace harbex_desktop::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDownloadFailed = "安装包下载失败";
constexpr std::string_view kCannotSave = "无法保存安装包";

bool name_char(char c) {
    return text::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_';
}

// Refuses a name with no dot, such as "setup", and one with any other character, such as
// "a%20b.exe", so no path separator can get through.
bool plain_installer_name(std::string_view name) {
    if (name.empty() || name.size() > 80 || name == "." || name == "..")
        return false;
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    for (char c : name) {
        if (!name_char(c))
            return false;
    }
    return installer_extension(name.substr(dot + 1));
}

// The result only feeds the total shown in progress events; the byte limit does not depend on it.
// A zero or malformed length counts as unknown.
std::optional<std::uint64_t> announced_length(const http::ResponseHead& head) {
    auto value = http::find_header(head.headers, "Content-Length");
    if (!value)
        return std::nullopt;
    std::string digits = text::trim(*value);
    if (digits.empty())
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : digits) {
        if (!text::is_ascii_digit(c))
            return std::nullopt;
        auto d = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. With n at 1844674407370955161 a next digit of 5
        // still fits the 64-bit maximum, while 6 makes the bound one smaller and the length is
        // refused.
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
            return std::nullopt;
        n = n * 10 + d;
    }
    if (n == 0)
        return std::nullopt;
    return n;
}

std::chrono::nanoseconds steady_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

struct DigestDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The partial file being written: a plain descriptor, closed exactly once.
class PartialFile {
  public:
    explicit PartialFile(const fs::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~PartialFile() { close(); }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // One write may take only part of the data, so the loop drops what was taken and goes on. An
    // interrupted call is retried; a result of 0 counts as failure, which keeps the loop from
    // spinning.
    bool write_all(std::string_view data) {
        while (!data.empty()) {
            ssize_t n = ::write(fd_, data.data(), data.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    bool close() {
        if (fd_ < 0)
            return true;
        // The member is set to -1 before the close, so the destructor or a second call does
        // nothing. EINTR counts as closed because Linux has released the descriptor by then, and a
        // retry could hit one that another thread just opened.
        int rc = ::close(std::exchange(fd_, -1));
        return rc == 0 || errno == EINTR;
    }

  private:
    int fd_ = -1;
};

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

// Dropping characters can join parts: "2.0/beta 1" becomes "2.0beta1".
std::string safe_version(std::string_view version) {
    std::string out;
    for (char c : version) {
        if (name_char(c))
            out += c;
    }
    return out.empty() ? std::string("update") : out;
}

std::string installer_file_name(std::string_view url, std::string_view platform_word,
                                std::string_view version) {
    std::string v = safe_version(version);
    std::string fallback = platform_word == "darwin"    ? "harbex-" + v + ".dmg"
                           : platform_word == "windows" ? "harbex-" + v + "-setup.exe"
                                                        : "harbex-" + v + ".AppImage";
    auto parsed = parse_web_url(url);
    if (!parsed || parsed->path.empty())
        return fallback;
    std::string segment = text::trim(parsed->path.back());
    return plain_installer_name(segment) ? segment : fallback;
}

http::Request installer_request(const state::ShellState& state, std::string_view url) {
    http::Request request;
    request.method = "GET";
    auto target = parse_web_url(url);
    request.url = target ? target->serialize(false) : std::string(url);
    auto api = parse_web_url(state.config.api_origin);
    // Both addresses must parse before the token is considered; an unparsable installer address is
    // requested as given, without it.
    if (target && api && same_origin(*target, *api)) {
        if (auto token = bearer_token(state))
            request.headers.push_back({"Authorization", "Bearer " + *token});
    }
    return request;
}

Result<fs::path> commit_hashed(const fs::path& partial, const fs::path& final_path,
                               std::string_view computed, std::string_view expected) {
    std::string wanted = text::trim(expected);
    // The digest is checked before the final path is touched, so a mismatch leaves a file already
    // there in place.
    if (!text::ascii_iequal(wanted, computed)) {
        remove_quietly(partial);
        return fail("安装包校验不一致，已删除下载");
    }
    std::error_code ec;
    // symlink_status looks at the link itself, so even a dangling link is found and removed. The
    // outcome of the removal is not checked, as the rename below overwrites the error code and
    // decides.
    if (fs::symlink_status(final_path, ec).type() != fs::file_type::not_found)
        fs::remove(final_path, ec);
    fs::rename(partial, final_path, ec);
    if (ec) {
        remove_quietly(partial);
        return fail(std::string(kCannotSave));
    }
    return final_path;
}

bool ChunkCadence::due(std::chrono::nanoseconds now) const {
    // After an event at 1000 ms, a chunk at 1199 ms stays silent and one at 1200 ms reports.
    return !last_ || now - *last_ >= kChunkEventGap;
}

Result<Verified> download_verified(const Hooks& hooks, const state::ShellState& state,
                                   const Chosen& chosen, const DownloadOptions& options) {
    auto clock = options.clock ? options.clock : MonotonicClock(steady_now);
    fs::path folder = download_folder();
    if (!files::create_dirs(folder))
        return fail(std::string(kCannotSave));
    // The lock must come before the clean-up, which deletes ".partial" files and would otherwise
    // take one another install is still writing.
    auto lock = InstallLock::wait(folder);
    if (lock.state() != InstallLock::State::held)
        return fail(std::string(kCannotSave));
    cleanup_download_dir(folder);

    std::string installer = installer_file_name(chosen.url, kPlatformWord, chosen.version);
    std::string version = safe_version(chosen.version);
    // Version "2.0" with installer "harbex-2.0.AppImage" gives "2.0-harbex-2.0.AppImage". The
    // partial file sits in the same folder, so the rename need not cross file systems, and its
    // ending lets a later clean-up recognise it.
    fs::path final_path = folder / (version + "-" + installer);
    fs::path partial_path = folder / (version + "-" + installer + ".partial");

    std::unique_ptr<EVP_MD_CTX, DigestDeleter> sha(EVP_MD_CTX_new());
    if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) != 1)
        return fail(std::string(kCannotSave));

    std::optional<PartialFile> file;
    std::optional<std::string> failure;
    bool head_seen = false;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
    ChunkCadence cadence;

    auto streamed = state.http->stream(
        installer_request(state, chosen.url),
        [&](const http::ResponseHead& head) {
            head_seen = true;
            if (head.status >= 300 && head.status <= 399) {
                failure = "安装包地址发生了跳转，已停止下载";
                return false;
            }
            if (head.status < 200 || head.status > 299) {
                failure = std::string(kDownloadFailed);
                return false;
            }
            total = announced_length(head);
            // The file is created only after the status is accepted, so an empty optional means
            // there is no part to remove.
            file.emplace(partial_path);
            if (!file->is_open()) {
                failure = std::string(kCannotSave);
                return false;
            }
            emit_progress(hooks, "download", 0, total, "");
            return true;
        },
        [&](std::string_view chunk) {
            if (!file)
                return false;  // a body without an accepted head
            // The count stops at the maximum instead of wrapping round to a small number that
            // would pass the limit.
            received = chunk.size() > std::numeric_limits<std::uint64_t>::max() - received
                           ? std::numeric_limits<std::uint64_t>::max()
                           : received + chunk.size();
            // Tested before writing: with a limit of 10 and 8 bytes received, a chunk of 3 makes
            // 11 and none of it is written. Reaching exactly 10 is allowed.
            if (received > options.byte_limit) {
                file->close();
                remove_quietly(partial_path);
                failure = "安装包过大，已停止下载";
                return false;
            }
            EVP_DigestUpdate(sha.get(), chunk.data(), chunk.size());
            if (!file->write_all(chunk)) {
                file->close();
                failure = std::string(kCannotSave);
                return false;
            }
            if (cadence.due(clock())) {
                emit_progress(hooks, "download", received, total, "");
                // The clock is read again after the event, so the gap runs from the end of the
                // report and a slow one does not shorten it.
                cadence.sent(clock());
            }
            return true;
        });

    // A download that broke off leaves nothing behind: its part could be large, and the next
    // attempt starts again from the beginning anyway.
    auto failed = [&](std::string message) {
        if (file) {
            file->close();
            remove_quietly(partial_path);
        }
        return fail(std::move(message));
    };
    // The callbacks' own message goes first, because a stream they stopped may also come back as
    // failed and would hide the exact reason.
    if (failure)
        return failed(*failure);
    // Without an accepted head the optional file is empty, so this test must precede the close
    // below.
    if (!head_seen || !streamed)
        return failed(std::string(kDownloadFailed));
    // Closing can bring up a late write error, so its result is checked before the file is
    // verified and renamed.
    if (!file->close())
        return failed(std::string(kCannotSave));
    // Sent outside the cadence, so the page gets the final count even when the last chunk fell
    // within the gap.
    emit_progress(hooks, "download", received, total, "");
    emit_progress(hooks, "verify", received, total, "");

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(sha.get(), digest, &length) != 1)
        return fail(std::string(kCannotSave));
    // SHA-256 gives 32 bytes, so the computed text is 64 hex digits.
    auto committed = commit_hashed(partial_path, final_path,
                                   text::hex_lower(std::span<const unsigned char>(digest, length)),
                                   chosen.sha256);
    if (!committed)
        return fail(committed.error());
    // Moving the lock into the result keeps the folder held after this function returns.
    return Verified{std::move(*committed), std::move(lock)};
}

}  // namespace harbex_desktop::update
