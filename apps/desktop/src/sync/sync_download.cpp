// The download path: a fresh signed URL per attempt, one ranged GET to the storage behind it,
// pacing on the download meter, and up to three attempts before the notice goes up.

#include <charconv>
#include <cstdio>
#include <limits>

#include "core/text.hpp"
#include "sync/mount.hpp"
#include "sync/sync_drive.hpp"
#include "sync/sync_gate.hpp"

namespace harbex_desktop::sync_drive {
namespace {

// retryable_download and read_with_retry match these texts by substring, so rewording one can
// change which failures are retried and which notice the user sees.
constexpr std::string_view kUnreachable = "无法连接云盘服务";
constexpr std::string_view kFailed = "下载文件失败";
constexpr std::string_view kNoAddress = "没有拿到下载地址";
constexpr std::string_view kTooLarge = "存储没有按区间返回，文件太大";
constexpr std::string_view kPastEnd = "下载区间超出文件";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// http_status reads the number back out of this text, so the "HTTP " before it has to stay.
std::string status_failure(int status) {
    return text::format("下载文件失败（HTTP {}）", std::to_string(status));
}

// A missing, empty or non-numeric header gives nullopt, which on_head must handle as an unknown
// size. With at most 19 digits the sum stays below 10^19, which fits 64 bits, so the loop needs no
// overflow check.
std::optional<std::uint64_t> content_length(const http::Headers& headers) {
    auto value = http::find_header(headers, "content-length");
    if (!value)
        return std::nullopt;
    std::string v = text::trim(*value);
    if (v.empty() || v.size() > 19)
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (!text::is_ascii_digit(c))
            return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

// Only http and https are storage addresses; anything else (file:, ftp:, a bare path) could make
// the client read from places the service never meant.
bool usable_scheme(std::string_view url) {
    auto lower_prefix = [&](std::string_view prefix) {
        return url.size() >= prefix.size() &&
               text::ascii_iequal(url.substr(0, prefix.size()), prefix);
    };
    return lower_prefix("http://") || lower_prefix("https://");
}

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    return a > kMax - b ? kMax : a + b;
}

// Says where the received body begins: range means at the requested offset, whole means at byte 0
// of the file, so the bytes before the offset still have to be cut off.
enum class Shape { range, whole };

}  // namespace

// Goes through get_data, so an expired session is refreshed here, before storage is contacted. A
// reply without a non-empty string "url" fails with kNoAddress, which is not retried.
Result<std::string> signed_url(ShellState& state, const std::string& id) {
    auto data = get_data(state, "/harbex/api/v1/download/" + path_segment(id) + "?url=1");
    if (!data)
        return fail(data.error());
    if (!data->is_object())
        return fail(std::string(kNoAddress));
    auto url = data->find("url");
    if (url == data->end() || !url->is_string() || url->get<std::string>().empty())
        return fail(std::string(kNoAddress));
    return url->get<std::string>();
}

Result<std::string> read_range(ShellState& state, const std::string& id, std::uint64_t offset,
                               std::uint64_t length) {
    // Besides saving a request, this keeps length - 1 below from wrapping around.
    if (length == 0)
        return std::string();
    auto url = signed_url(state, id);
    if (!url)
        return fail(url.error());
    if (!usable_scheme(*url))
        return fail(std::string(kNoAddress));

    // HTTP ranges include their last byte: offset 100 and length 50 ask for bytes=100-149.
    const std::uint64_t last = sat_add(offset, length - 1);
    http::Request req;
    req.url = *url;
    req.headers.push_back(
        {"range", "bytes=" + std::to_string(offset) + "-" + std::to_string(last)});

    std::optional<std::string> refused;  // decided from the head: no body is read
    Shape shape = Shape::range;
    std::uint64_t wanted = length;  // never read past what the answer can use
    bool enough = false;
    std::string body;

    auto on_head = [&](const http::ResponseHead& head) {
        const int s = head.status;
        const auto declared = content_length(head.headers);
        const bool success = s >= 200 && s <= 299;
        if (s == 206) {
            shape = Shape::range;
        } else if (success && offset == 0) {
            // From offset 0 a full reply starts with the very bytes asked for, so it can stand in
            // for the range. With length 4 MiB, a declared 20 MiB is accepted and cut at 4 MiB,
            // while a declared 40 MiB is refused for passing both length and kWholeFileLimit.
            if (s == 200 && declared && *declared > length && *declared > kWholeFileLimit)
                refused = std::string(kTooLarge);
            shape = Shape::range;
        } else if (s == 200) {
            // Here the bytes before the offset must be received and held as well, so the size has
            // to be known and within the limit.
            if (!declared || *declared > kWholeFileLimit)
                refused = std::string(kTooLarge);
            shape = Shape::whole;
            // For offset 100 and length 50, 150 bytes are collected and the first 100 dropped at
            // the end.
            wanted = sat_add(offset, length);
        } else {
            refused = status_failure(s);
        }
        return !refused;
    };
    auto on_chunk = [&](std::string_view chunk) {
        // Cannot wrap: the chunk that fills the body ends the transfer, so body.size() stays below
        // wanted whenever another chunk is handled.
        std::uint64_t room = wanted - body.size();
        if (chunk.size() >= room) {
            body.append(chunk.substr(0, static_cast<std::size_t>(room)));
            enough = true;
            return false;  // the rest of the reply is never read
        }
        body.append(chunk);
        return true;
    };
    auto sent = state.http->stream(req, on_head, on_chunk);
    // A refusal outranks whatever stream reports, so the caller gets the reason chosen from the
    // head.
    if (refused)
        return fail(*refused);
    // Once enough is set the transfer was stopped on purpose, so an error from stream no longer
    // matters.
    if (!sent && !enough)
        return fail(transfer_error(sent.error()));

    // A range body shorter than asked is a failure, not a partial result; kFailed makes it
    // eligible for another attempt.
    if (shape == Shape::range) {
        if (body.size() < length)
            return fail(std::string(kFailed));
        return paced(std::move(body));
    }
    // Must come before substr, which throws when the offset lies beyond the end.
    if (offset >= body.size())
        return fail(std::string(kPastEnd));
    return paced(body.substr(static_cast<std::size_t>(offset)));
}

// Loops over read_range until it succeeds, the failure is not retryable or the attempts run out.
// The caller receives only the user-facing notice; the detailed text goes to stderr.
Result<std::string> read_with_retry(ShellState& state, const std::string& id, std::uint64_t offset,
                                    std::uint64_t length) {
    std::string last;
    for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
        auto got = read_range(state, id, offset, length);
        if (got) {
            mount::set_notice("");
            return got;
        }
        last = got.error();
        // Tested before the sleep, so no time is spent waiting after the final failure.
        if (attempt == kDownloadAttempts || !retryable_download(last))
            break;
        sleep_for(std::chrono::milliseconds(200 * attempt));
    }
    // kUnreachable, from the service call or from storage, selects the offline notice; an HTTP 503
    // gets the general one.
    std::string notice = contains(last, "无法连接") ? "当前没有网络，这个文件还没有下载到本机"
                                                    : "文件下载失败，请检查网络";
    mount::set_notice(notice);
    mount::raise_sync_failure(notice);
    std::fprintf(stderr, "%s\n", text::format("{}：{}", notice, last).c_str());
    return fail(notice);
}

// The bytes are already in memory when the wait happens, so the meter slows the caller's next read
// rather than this transfer. An empty buffer never waits.
std::string paced(std::string bytes) {
    auto wait = sync_gate::reserve_download(bytes.size());
    if (wait.count() > 0)
        sleep_for(wait);
    return bytes;
}

// Timeouts count as unreachable too, so they lead to the offline notice. Both possible results are
// retryable.
std::string transfer_error(std::string_view client_error) {
    // The shared client reports libcurl's descriptions; these are the ones for a connection that
    // could not be made and for a time limit.
    static constexpr std::string_view kUnreachableCauses[] = {
        "Couldn't connect",  "Could not connect",   "Failed to connect", "Couldn't resolve",
        "Could not resolve", "Timeout was reached", "timed out",
    };
    for (auto cause : kUnreachableCauses) {
        if (contains(client_error, cause))
            return std::string(kUnreachable);
    }
    return std::string(kFailed);
}

// The order of the tests matters. A failure with a status also contains "下载文件失败" or "响应无效", so the
// status has to decide before the general texts are tried: HTTP 503 is retried, HTTP 403 is not.
bool retryable_download(std::string_view failure) {
    if (contains(failure, "存储没有按区间") || contains(failure, "超出文件") ||
        contains(failure, kNoAddress))
        return false;
    if (auto status = http_status(failure))
        return *status == 408 || *status == 429 || (*status >= 500 && *status <= 599);
    // Reached only by failures without a readable status. A message passed on from the service
    // that contains none of these texts is final.
    return contains(failure, "无法连接") || contains(failure, "下载文件失败") ||
           contains(failure, "响应无效") || contains(failure, "云盘服务");
}

// Reads the digits after the first "HTTP ", so "（HTTP 503）" gives 503. Checking the bound after
// each digit keeps n far from overflowing 32 bits.
std::optional<std::uint16_t> http_status(std::string_view failure) {
    auto at = failure.find("HTTP ");
    if (at == std::string_view::npos)
        return std::nullopt;
    std::uint32_t n = 0;
    std::size_t digits = 0;
    for (std::size_t i = at + 5; i < failure.size() && text::is_ascii_digit(failure[i]); ++i) {
        n = n * 10 + static_cast<std::uint32_t>(failure[i] - '0');
        if (n > 65535)
            return std::nullopt;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(n);
}

}  // namespace harbex_desktop::sync_drive
