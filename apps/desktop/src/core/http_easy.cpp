/*
 * Sets up a libcurl easy handle for one request and turns what curl reports back into a reply head
 * or an error. configure validates the request, builds the header list and hands curl the
 * callbacks with the Transfer as their shared state. While the transfer runs, the callbacks fill
 * in the head, pass body pieces on and pull upload data; outcome is called afterwards to read the
 * result. Curl keeps raw pointers into the Request and the Transfer, so both must stay in place
 * until the transfer has ended.
 */
#include "core/http_easy.hpp"

#include <algorithm>
#include <chrono>

namespace harbex_desktop::http::easy {
namespace {

constexpr const char* kCancelled = "已取消";

bool has_any(std::string_view s, std::string_view chars) {
    return s.find_first_of(chars) != std::string_view::npos;
}

// A header that would split into two lines (or end the head) must never reach the wire. The
// value is not part of the message: it may be a token.
Status check_header(const Header& h) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the embedded NUL in the set; as a plain C string the list would end
    // there and miss the characters after it.
    if (h.name.empty() || has_any(h.name, "\r\n\0: \t"sv))
        return fail("invalid request header name");
    if (has_any(h.value, "\r\n\0"sv))
        return fail("request header " + h.name + " contains CR or LF");
    return {};
}

// Line endings are stripped at the back only, which is how the blank line that closes a head comes
// out empty in on_header_line.
std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Receives one header line per call. Answering anything but the full byte count makes curl abort
// the transfer, so ignored lines still answer n.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (t->head_done)
        return n;  // trailers of a chunked body
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line: a fresh head (an interim 1xx head is dropped this way).
        t->head = ResponseHead{};
        // The digits after the first space are the status: "HTTP/1.1 204 No Content" gives 2, 20,
        // then 204. Without a space the status stays 0.
        auto space = line.find(' ');
        if (space != std::string_view::npos) {
            int status = 0;
            for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9';
                 ++i)
                status = status * 10 + (line[i] - '0');
            t->head.status = status;
        }
        return n;
    }
    std::string_view trimmed = trim_ows(line);
    if (trimmed.empty()) {
        // For a 100 followed by a 200, head_done stays false here, the next status line resets the
        // head, and on_head runs once, for the 200.
        if (t->head.status >= 100 && t->head.status < 200)
            return n;  // interim head ends
        t->head_done = true;
        if (t->on_head && !t->on_head(t->head)) {
            t->cancelled = true;
            return 0;
        }
        return n;
    }
    // line.front() is valid because the trimmed line is not empty. "X: a" followed by "  b" is
    // stored as "a b".
    if ((line.front() == ' ' || line.front() == '\t') && !t->head.headers.empty()) {
        // An obsolete folded continuation line belongs to the previous header.
        auto& value = t->head.headers.back().value;
        value += ' ';
        value += trimmed;
        return n;
    }
    // Only the first colon splits, so a value such as a URL or a time keeps its own colons.
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return n;
    t->head.headers.push_back(
        {std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    // Zero equals the size offered, so curl takes an empty piece as accepted and on_chunk is not
    // called for it.
    if (n == 0)
        return 0;
    if (t->on_chunk && !t->on_chunk(std::string_view(data, n))) {
        // The flag is what lets outcome tell a caller's abort from a genuine write error.
        t->cancelled = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

std::size_t on_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = t->request->body_reader(buffer, size * count);
    // This must be tested before the clamp below: kAbortUpload is the largest size_t, so std::min
    // would turn it into a full buffer of data.
    if (n == kAbortUpload) {
        t->cancelled = true;
        return CURL_READFUNC_ABORT;
    }
    return std::min(n, size * count);
}

}  // namespace

// shared_body wins whenever it is set, even if it points to an empty string. The reference is into
// the request or its shared string, so it must not outlive them.
const std::string& body_of(const Request& r) {
    return r.shared_body ? *r.shared_body : r.body;
}

// POST, PUT and PATCH count as having a body even when it is empty, so they still go out with a
// declared length of zero.
bool has_body(const Request& r) {
    return r.body_reader || !body_of(r).empty() || r.method == "POST" || r.method == "PUT" ||
           r.method == "PATCH";
}

Status check_request(const Request& request) {
    for (const auto& h : request.headers)
        if (auto checked = check_header(h); !checked)
            return fail(checked.error());
    // No method is GET; every other spelling goes out as given, and must stay one word.
    if (has_any(request.method, std::string_view("\r\n\0 \t", 5)))
        return fail("invalid request method");
    return {};
}

HeaderList::~HeaderList() {
    curl_slist_free_all(list_);
}

bool HeaderList::add(const std::string& line) {
    // On failure curl_slist_append returns null and leaves the old list intact, so list_ is
    // replaced only on success and the destructor can still free it.
    curl_slist* next = curl_slist_append(list_, line.c_str());
    if (!next)
        return false;
    list_ = next;
    return true;
}

// The handle is left untouched until the request has passed its checks and the header list is
// complete.
Status configure(CURL* c, const Settings& settings, const Request& request, Transfer& t) {
    if (auto checked = check_request(request); !checked)
        return checked;
    const std::string_view method =
        request.method.empty() ? std::string_view("GET") : std::string_view(request.method);

    bool built = true;
    for (const auto& h : request.headers)
        // "Name;" is curl's spelling of a header sent with an empty value.
        built = built && t.headers.add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    // Curl's own defaults, unless the caller sent them: an empty "Name:" removes the header.
    for (const char* name : {"Accept", "Expect", "Content-Type"})
        if (!find_header(request.headers, name))
            built = built && t.headers.add(std::string(name) + ":");
    if (!built)
        return fail("out of memory");
    // on_upload reaches body_reader through this pointer.
    t.request = &request;

    // Larger reads from the service: fewer, larger pieces for streamed downloads.
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    // Keeps curl from using signals for its timeouts, which is needed when transfers run on
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(
        c, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::chrono::milliseconds(settings.connect_timeout).count()));
    // A request can only shorten the limit: against 900 s, its own 25 s gives 25000 ms, while 1000
    // s still gives 900000 ms.
    std::chrono::milliseconds whole = settings.request_timeout;
    if (request.timeout)
        whole = std::min(whole, *request.timeout);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(whole.count()));
    // Bodies reach the caller exactly as the server sent them.
    curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, settings.verify_tls ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, settings.verify_tls ? 2L : 0L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.headers.get());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header_line);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

    // Curl must know that no body follows the head, or it would wait for the length the reply
    // declares. A body set on a HEAD request is not sent.
    if (method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (has_body(request)) {
        // POST mode is what makes curl send a body at all; for PUT or PATCH the custom request
        // below changes only the method word.
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        if (request.body_reader) {
            curl_easy_setopt(c, CURLOPT_READFUNCTION, &on_upload);
            curl_easy_setopt(c, CURLOPT_READDATA, &t);
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                             request.body_size ? static_cast<curl_off_t>(*request.body_size)
                                               : static_cast<curl_off_t>(-1));
        } else {
            // Curl reads the caller's buffer in place and can rewind it if a reused
            // connection turns out dead.
            const std::string& body = body_of(request);
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        }
        if (method != "POST")
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (method != "GET") {
        // Bodyless methods such as DELETE run as a GET with another method word.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    return {};
}

Result<ResponseHead> outcome(CURLcode rc, Transfer& t) {
    // Checked before rc, because a callback that aborts also makes curl return an error code,
    // whose text would hide the cancellation.
    if (t.cancelled)
        return fail(kCancelled);
    if (rc != CURLE_OK) {
        // Curl does not fill the error buffer for every failure, so the generic text for the code
        // stands in when it is empty.
        std::string text = t.error[0] ? std::string(t.error) : curl_easy_strerror(rc);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return fail(text);
    }
    if (!t.head_done)
        return fail("no reply head received");
    // The head is moved out, so outcome is meant to run once per Transfer.
    return std::move(t.head);
}

}  // namespace harbex_desktop::http::easy
