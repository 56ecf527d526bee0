#include "core/http_client.hpp"

#include <curl/curl.h>
#include <malloc.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/http_easy.hpp"
#include "core/text.hpp"

namespace harbex_desktop::http {

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
    for (const auto& h : headers)
        if (text::ascii_iequal(h.name, name))
            return h.value;
    return std::nullopt;
}

namespace {

// Below this the allocator's own reuse is enough; above it, a dropped body's pages would stay
// resident in the arena of the thread that read it.
constexpr std::size_t kGiveBackBytes = 1024 * 1024;

std::optional<std::uint64_t> declared_length(const Headers& headers) {
    auto value = find_header(headers, "content-length");
    if (!value || value->empty() || value->size() > 19)
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : *value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

// Frees the bytes and, when they were many, hands the free pages of every arena back.
void drop_bytes(std::string& bytes) {
    const bool large = bytes.capacity() >= kGiveBackBytes;
    std::string().swap(bytes);
    if (large)
        malloc_trim(0);
}

}  // namespace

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
    // Bodies of a mebibyte and more get pages of their own, which go back to the system when
    // the body is freed. Otherwise the allocator raises that threshold after the first large
    // free and keeps later bodies in the arena of the worker thread that read them, up to the
    // bound each, resident for good.
    static const bool mapped_alone = mallopt(M_MMAP_THRESHOLD, kGiveBackBytes) == 1;
    (void)mapped_alone;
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
    Collected reply = collect(request);
    if (reply.too_large)
        return fail(std::string(kReplyTooLarge));
    if (!reply.complete)
        return fail(reply.error);
    return Response{reply.status, std::move(reply.headers), std::move(reply.body)};
}

Collected Client::collect(const Request& request, std::size_t limit) const {
    Collected reply;
    auto head = stream(
        request,
        [&](const ResponseHead& h) {
            reply.answered = true;
            reply.status = h.status;
            reply.headers = h.headers;
            auto declared = declared_length(h.headers);
            if (declared && *declared > limit) {
                reply.too_large = true;
                return false;
            }
            if (declared)
                reply.body.reserve(static_cast<std::size_t>(*declared));
            return true;
        },
        [&](std::string_view chunk) {
            if (chunk.size() > limit - reply.body.size()) {
                reply.too_large = true;
                drop_bytes(reply.body);
                return false;
            }
            reply.body.append(chunk);
            return true;
        });
    if (head) {
        reply.complete = !reply.too_large;
        return reply;
    }
    reply.error = head.error();
    if (reply.too_large || reply.body.capacity() >= kGiveBackBytes)
        drop_bytes(reply.body);  // a body cut short is no reply either
    reply.body.clear();
    return reply;
}

Result<ResponseHead> Client::stream(const Request& request,
                                    const std::function<bool(const ResponseHead&)>& on_head,
                                    const std::function<bool(std::string_view)>& on_chunk) const {
    // The handle goes back to the pool however the request ends.
    Impl& impl = *impl_;
    auto give_back = [&impl](CURL* handle) { impl.give_back(handle); };
    std::unique_ptr<CURL, decltype(give_back)> easy(impl.take(), give_back);
    if (!easy)
        return fail("curl_easy_init failed");
    CURL* c = easy.get();

    easy::Transfer t;
    t.on_head = on_head;
    t.on_chunk = on_chunk;
    if (auto configured = easy::configure(c, settings_, request, t); !configured)
        return fail(configured.error());
    curl_easy_setopt(c, CURLOPT_SHARE, impl_->share);
    // The shared connection cache is trimmed to this many connections whenever one comes back;
    // curl's default of 5 closed most keep-alive connections as soon as a few requests ran at
    // once.
    curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 64L);

    return easy::outcome(curl_easy_perform(c), t);
}

}  // namespace harbex_desktop::http
