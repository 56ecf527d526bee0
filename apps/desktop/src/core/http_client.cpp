#include "core/http_client.hpp"

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <vector>

#include "core/text.hpp"

namespace harbex_desktop::http {

namespace {

constexpr const char* kCancelled = "已取消";

bool has_any(std::string_view s, std::string_view chars) {
    return s.find_first_of(chars) != std::string_view::npos;
}

// A header that would split into two lines (or end the head) must never reach the wire. The
// value is not part of the message: it may be a token.
Status check_header(const Header& h) {
    using namespace std::string_view_literals;
    if (h.name.empty() || has_any(h.name, "\r\n\0: \t"sv))
        return fail("invalid request header name");
    if (has_any(h.value, "\r\n\0"sv))
        return fail("request header " + h.name + " contains CR or LF");
    return {};
}

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

struct CurlList {
    curl_slist* list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next)
            return false;
        list = next;
        return true;
    }
};

// Per-transfer state shared with curl's callbacks.
struct Transfer {
    const Request* request = nullptr;
    const std::function<bool(const ResponseHead&)>* on_head = nullptr;
    const std::function<bool(std::string_view)>* on_chunk = nullptr;
    ResponseHead head;
    bool head_done = false;
    bool cancelled = false;
};

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (t->head_done)
        return n;  // trailers of a chunked body
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line: a fresh head (an interim 1xx head is dropped this way).
        t->head = ResponseHead{};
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
        if (t->head.status >= 100 && t->head.status < 200)
            return n;  // interim head ends
        t->head_done = true;
        if (t->on_head && *t->on_head && !(*t->on_head)(t->head)) {
            t->cancelled = true;
            return 0;
        }
        return n;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !t->head.headers.empty()) {
        // An obsolete folded continuation line belongs to the previous header.
        auto& value = t->head.headers.back().value;
        value += ' ';
        value += trimmed;
        return n;
    }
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
    if (n == 0)
        return 0;
    if (t->on_chunk && *t->on_chunk && !(*t->on_chunk)(std::string_view(data, n))) {
        t->cancelled = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

std::size_t on_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = t->request->body_reader(buffer, size * count);
    if (n == kAbortUpload) {
        t->cancelled = true;
        return CURL_READFUNC_ABORT;
    }
    return std::min(n, size * count);
}

bool has_body(const Request& r) {
    return r.body_reader || !r.body.empty() || r.method == "POST" || r.method == "PUT" ||
           r.method == "PATCH";
}

}  // namespace

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
    for (const auto& h : headers)
        if (text::ascii_iequal(h.name, name))
            return h.value;
    return std::nullopt;
}

// The share handle lets every transfer reuse the connections, DNS answers and TLS sessions of
// the ones before it; curl asks us to lock each kind of shared data separately.
//
// Easy handles are kept between requests as well: curl_easy_perform builds its own multi handle
// (with a wake-up socketpair) the first time it runs on a handle, so a fresh handle per request
// would pay that set-up every time. A handle is reset before it goes back to the pool, which
// drops every option (and every pointer into the finished request) but keeps the machinery.
struct Client::Impl {
    // Idle handles beyond this are freed: enough for the gateway's and the runtime's workers.
    static constexpr std::size_t kIdleHandles = 32;

    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::mutex pool_mutex;
    std::vector<CURL*> idle;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Impl*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Impl*>(user)->locks[data].unlock();
    }

    CURL* take() {
        {
            std::lock_guard lock(pool_mutex);
            if (!idle.empty()) {
                CURL* c = idle.back();
                idle.pop_back();
                return c;
            }
        }
        return curl_easy_init();
    }

    void give_back(CURL* c) {
        curl_easy_reset(c);
        {
            std::lock_guard lock(pool_mutex);
            if (idle.size() < kIdleHandles) {
                idle.push_back(c);
                return;
            }
        }
        curl_easy_cleanup(c);
    }

    ~Impl() {
        // Every handle must leave the share before the share can go.
        for (CURL* c : idle)
            curl_easy_cleanup(c);
        if (share)
            curl_share_cleanup(share);
    }
};

Client::Client(Settings settings) : settings_(settings), impl_(std::make_unique<Impl>()) {}
Client::~Client() = default;

Result<std::shared_ptr<Client>> Client::create(const Settings& settings) {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK)
        return fail(curl_easy_strerror(global));
    std::shared_ptr<Client> client(new Client(settings));
    Impl& impl = *client->impl_;
    impl.share = curl_share_init();
    if (!impl.share)
        return fail("curl_share_init failed");
    auto set = [&](CURLSHoption option, auto value) {
        return curl_share_setopt(impl.share, option, value) == CURLSHE_OK;
    };
    bool ok = set(CURLSHOPT_LOCKFUNC, &Impl::lock) && set(CURLSHOPT_UNLOCKFUNC, &Impl::unlock) &&
              set(CURLSHOPT_USERDATA, static_cast<void*>(&impl)) &&
              set(CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) &&
              set(CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) &&
              set(CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    if (!ok)
        return fail("curl share setup failed");
    return client;
}

Result<Response> Client::send(const Request& request) const {
    Response out;
    auto head = stream(
        request, [&](const ResponseHead&) { return true; },
        [&](std::string_view chunk) {
            out.body.append(chunk);
            return true;
        });
    if (!head)
        return fail(head.error());
    out.status = head->status;
    out.headers = std::move(head->headers);
    return out;
}

Result<ResponseHead> Client::stream(const Request& request,
                                    const std::function<bool(const ResponseHead&)>& on_head,
                                    const std::function<bool(std::string_view)>& on_chunk) const {
    for (const auto& h : request.headers)
        if (auto checked = check_header(h); !checked)
            return fail(checked.error());
    const std::string method = request.method.empty() ? "GET" : request.method;
    if (has_any(method, std::string_view("\r\n\0 \t", 5)))
        return fail("invalid request method");

    // The handle goes back to the pool however the request ends.
    Impl& impl = *impl_;
    auto give_back = [&impl](CURL* handle) { impl.give_back(handle); };
    std::unique_ptr<CURL, decltype(give_back)> easy(impl.take(), give_back);
    if (!easy)
        return fail("curl_easy_init failed");
    CURL* c = easy.get();

    CurlList headers;
    bool built = true;
    for (const auto& h : request.headers)
        // "Name;" is curl's spelling of a header sent with an empty value.
        built = built && headers.add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    // Curl's own defaults, unless the caller sent them: an empty "Name:" removes the header.
    for (const char* name : {"Accept", "Expect", "Content-Type"})
        if (!find_header(request.headers, name))
            built = built && headers.add(std::string(name) + ":");
    if (!built)
        return fail("out of memory");

    Transfer t;
    t.request = &request;
    t.on_head = &on_head;
    t.on_chunk = &on_chunk;
    char error[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(c, CURLOPT_SHARE, impl_->share);
    // The shared connection cache is trimmed to this many connections whenever one comes back;
    // curl's default of 5 closed most keep-alive connections as soon as a few requests ran at
    // once.
    curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 64L);
    // Larger reads from the service: fewer, larger pieces for streamed downloads.
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(
        c, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::chrono::milliseconds(settings_.connect_timeout).count()));
    curl_easy_setopt(
        c, CURLOPT_TIMEOUT_MS,
        static_cast<long>(std::chrono::milliseconds(settings_.request_timeout).count()));
    // Bodies reach the caller exactly as the server sent them.
    curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, settings_.verify_tls ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, settings_.verify_tls ? 2L : 0L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header_line);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

    if (method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (has_body(request)) {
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
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
        }
        if (method != "POST")
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    CURLcode rc = curl_easy_perform(c);
    if (t.cancelled)
        return fail(kCancelled);
    if (rc != CURLE_OK) {
        std::string text = error[0] ? std::string(error) : curl_easy_strerror(rc);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return fail(text);
    }
    if (!t.head_done)
        return fail("no reply head received");
    return std::move(t.head);
}

}  // namespace harbex_desktop::http
