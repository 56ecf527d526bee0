#include "gateway/upstream_lane.hpp"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/http_easy.hpp"

namespace harbex_desktop::proxy {

namespace asio = boost::asio;

namespace {

// Idle connections each lane keeps to the service, and idle easy handles it keeps for reuse.
constexpr long kCachedConnections = 32;
constexpr std::size_t kIdleHandles = 16;

// One socket curl asked us to watch. The descriptor only borrows curl's socket: it is
// released, never closed, when curl says it is done with it.
struct Watch {
    Watch(asio::io_context& io, curl_socket_t socket) : descriptor(io), fd(socket) {}
    asio::posix::stream_descriptor descriptor;
    curl_socket_t fd;
    int wanted = 0;  // CURL_POLL_IN / CURL_POLL_OUT bits
    bool reading = false;
    bool writing = false;
    bool gone = false;
    bool connection = false;  // opened and closed through the lane's callbacks
};

struct Running {
    UpstreamLane::Ticket ticket = 0;
    CURL* easy = nullptr;
    http::Request request;
    http::easy::Transfer transfer;
    std::shared_ptr<LaneTransfer> owner;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* running = static_cast<Running*>(user);
    std::size_t n = size * count;
    switch (running->owner->on_chunk(std::string_view(data, n))) {
        case Take::accept:
            return n;
        case Take::pause:
            return CURL_WRITEFUNC_PAUSE;
        case Take::abort:
            break;
    }
    running->transfer.cancelled = true;
    return CURL_WRITEFUNC_ERROR;
}

}  // namespace

struct UpstreamLane::Impl : std::enable_shared_from_this<Impl> {
    Impl(asio::io_context& context, http::Settings s) : io(context), settings(s), timer(io) {}

    asio::io_context& io;
    http::Settings settings;
    CURLM* multi = nullptr;
    std::optional<asio::steady_timer> timer;
    std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches;
    std::unordered_set<curl_socket_t> connections;  // sockets curl closes through close_cb
    std::unordered_map<Ticket, std::unique_ptr<Running>> running;
    std::vector<CURL*> idle;
    Ticket next_ticket = 1;
    bool down = false;
    std::optional<asio::steady_timer::time_point> deadline;  // what curl asked for last
    bool armed = false;
    bool due_posted = false;

    static int socket_cb(CURL*, curl_socket_t s, int what, void* user, void*) {
        static_cast<Impl*>(user)->on_socket(s, what);
        return 0;
    }

    static int timer_cb(CURLM*, long timeout_ms, void* user) {
        static_cast<Impl*>(user)->on_timer(timeout_ms);
        return 0;
    }

    // A socket curl stops watching (an idle connection in its cache) stays registered, so that
    // the next request on it costs no registration; it is let go when curl closes it.
    void on_socket(curl_socket_t s, int what) {
        auto found = watches.find(s);
        if (what == CURL_POLL_REMOVE) {
            if (found == watches.end())
                return;
            if (found->second->connection) {
                found->second->wanted = 0;
            } else {
                // Not a connection (the resolver's wake-up pipe): curl closes it on its own.
                forget(*found->second);
                watches.erase(found);
            }
            return;
        }
        std::shared_ptr<Watch> watch;
        if (found != watches.end()) {
            watch = found->second;
        } else {
            watch = std::make_shared<Watch>(io, s);
            watch->connection = connections.count(s) > 0;
            boost::system::error_code ec;
            watch->descriptor.assign(s, ec);
            if (ec)
                return;  // unwatched: the transfer ends by its timeout
            watches.emplace(s, watch);
        }
        watch->wanted = what;
        arm(watch);
    }

    static curl_socket_t open_cb(void* user, curlsocktype, curl_sockaddr* address) {
        curl_socket_t s = ::socket(address->family, address->socktype, address->protocol);
        if (s != CURL_SOCKET_BAD)
            static_cast<Impl*>(user)->connections.insert(s);
        return s;
    }

    static int close_cb(void* user, curl_socket_t s) {
        auto* impl = static_cast<Impl*>(user);
        impl->connections.erase(s);
        if (auto found = impl->watches.find(s); found != impl->watches.end()) {
            forget(*found->second);
            impl->watches.erase(found);
        }
        return ::close(s);
    }

    static void forget(Watch& watch) {
        watch.gone = true;
        // Pending waits end with operation_aborted; the socket itself is curl's to close.
        if (watch.descriptor.is_open())
            watch.descriptor.release();
    }

    void arm(const std::shared_ptr<Watch>& watch) {
        if ((watch->wanted & CURL_POLL_IN) && !watch->reading) {
            watch->reading = true;
            watch->descriptor.async_wait(
                asio::posix::stream_descriptor::wait_read,
                [self = shared_from_this(), watch](boost::system::error_code ec) {
                    watch->reading = false;
                    self->ready(watch, CURL_POLL_IN, CURL_CSELECT_IN, ec);
                });
        }
        if ((watch->wanted & CURL_POLL_OUT) && !watch->writing) {
            watch->writing = true;
            watch->descriptor.async_wait(
                asio::posix::stream_descriptor::wait_write,
                [self = shared_from_this(), watch](boost::system::error_code ec) {
                    watch->writing = false;
                    self->ready(watch, CURL_POLL_OUT, CURL_CSELECT_OUT, ec);
                });
        }
    }

    void ready(const std::shared_ptr<Watch>& watch, int direction, int flags,
               boost::system::error_code ec) {
        if (down || watch->gone || ec == asio::error::operation_aborted)
            return;
        if (!(watch->wanted & direction))
            return;
        act(watch->fd, ec ? flags | CURL_CSELECT_ERR : flags);
        if (!watch->gone)
            arm(watch);
    }

    // curl moves its one deadline many times per transfer (now, the connect timeout, the
    // request timeout...). Re-arming a timer each time costs a system call, so the timer is
    // only moved earlier: when it fires before the deadline curl asked for last, it is set
    // again, and firing early is harmless (curl just finds nothing due).
    using Clock = asio::steady_timer::clock_type;

    void on_timer(long timeout_ms) {
        if (!timer)
            return;
        if (timeout_ms < 0) {
            deadline.reset();
            return;
        }
        if (timeout_ms == 0) {
            deadline.reset();
            // Never acted on from inside curl's callback: even "now" goes through the loop.
            if (!due_posted) {
                due_posted = true;
                asio::post(io, [self = shared_from_this()] {
                    self->due_posted = false;
                    if (!self->down)
                        self->act(CURL_SOCKET_TIMEOUT, 0);
                });
            }
            return;
        }
        deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        if (!armed || *deadline < timer->expiry())
            arm_timer(*deadline);
    }

    void arm_timer(Clock::time_point at) {
        armed = true;
        timer->expires_at(at);
        timer->async_wait([self = shared_from_this()](boost::system::error_code ec) {
            if (ec == asio::error::operation_aborted || self->down)
                return;
            self->armed = false;
            if (!self->deadline)
                return;
            if (Clock::now() < *self->deadline) {
                self->arm_timer(*self->deadline);
                return;
            }
            self->deadline.reset();
            self->act(CURL_SOCKET_TIMEOUT, 0);
        });
    }

    void act(curl_socket_t s, int flags) {
        int still_running = 0;
        curl_multi_socket_action(multi, s, flags, &still_running);
        collect_done();
    }

    void collect_done() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            char* data = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &data);
            auto* done = reinterpret_cast<Running*>(data);
            CURLcode rc = message->data.result;
            auto node = running.extract(done->ticket);
            if (node.empty())
                continue;
            std::unique_ptr<Running> finished = std::move(node.mapped());
            curl_multi_remove_handle(multi, finished->easy);
            auto outcome = http::easy::outcome(rc, finished->transfer);
            std::shared_ptr<LaneTransfer> owner = std::move(finished->owner);
            recycle(finished->easy);
            finished.reset();
            owner->on_done(std::move(outcome));
        }
    }

    CURL* take() {
        if (!idle.empty()) {
            CURL* c = idle.back();
            idle.pop_back();
            return c;
        }
        return curl_easy_init();
    }

    void recycle(CURL* c) {
        curl_easy_reset(c);
        if (idle.size() < kIdleHandles) {
            idle.push_back(c);
            return;
        }
        curl_easy_cleanup(c);
    }

    void drop(std::unique_ptr<Running> r) {
        curl_multi_remove_handle(multi, r->easy);
        recycle(r->easy);
    }

    void shutdown() {
        if (down)
            return;
        down = true;
        // Owners released below may call back into the lane; they find it empty and down.
        auto all = std::move(running);
        running.clear();
        for (auto& [ticket, r] : all) {
            curl_multi_remove_handle(multi, r->easy);
            curl_easy_cleanup(r->easy);
        }
        all.clear();
        for (CURL* c : idle)
            curl_easy_cleanup(c);
        idle.clear();
        if (multi)
            curl_multi_cleanup(multi);
        multi = nullptr;
        for (auto& [fd, watch] : watches)
            forget(*watch);
        watches.clear();
        timer.reset();
    }
};

UpstreamLane::UpstreamLane(asio::io_context& io, http::Settings settings)
    : impl_(std::make_shared<Impl>(io, settings)) {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)global;
    Impl& impl = *impl_;
    impl.multi = curl_multi_init();
    if (!impl.multi) {
        impl.down = true;
        return;
    }
    curl_multi_setopt(impl.multi, CURLMOPT_SOCKETFUNCTION, &Impl::socket_cb);
    curl_multi_setopt(impl.multi, CURLMOPT_SOCKETDATA, &impl);
    curl_multi_setopt(impl.multi, CURLMOPT_TIMERFUNCTION, &Impl::timer_cb);
    curl_multi_setopt(impl.multi, CURLMOPT_TIMERDATA, &impl);
    curl_multi_setopt(impl.multi, CURLMOPT_MAXCONNECTS, kCachedConnections);
}

UpstreamLane::~UpstreamLane() {
    impl_->shutdown();
}

Result<UpstreamLane::Ticket> UpstreamLane::start(http::Request request,
                                                 std::shared_ptr<LaneTransfer> owner) {
    Impl& impl = *impl_;
    if (impl.down)
        return fail("gateway stopping");
    auto r = std::make_unique<Running>();
    r->ticket = impl.next_ticket++;
    r->request = std::move(request);
    r->owner = std::move(owner);
    r->easy = impl.take();
    if (!r->easy)
        return fail("curl_easy_init failed");
    LaneTransfer* raw = r->owner.get();
    r->transfer.on_head = [raw](const http::ResponseHead& head) { return raw->on_head(head); };
    if (auto configured = http::easy::configure(r->easy, impl.settings, r->request, r->transfer);
        !configured) {
        impl.recycle(r->easy);
        return fail(configured.error());
    }
    curl_easy_setopt(r->easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(r->easy, CURLOPT_WRITEDATA, r.get());
    curl_easy_setopt(r->easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(r.get()));
    // Connections outlive the transfer that opened them; the lane hears when curl closes one.
    curl_easy_setopt(r->easy, CURLOPT_OPENSOCKETFUNCTION, &Impl::open_cb);
    curl_easy_setopt(r->easy, CURLOPT_OPENSOCKETDATA, &impl);
    curl_easy_setopt(r->easy, CURLOPT_CLOSESOCKETFUNCTION, &Impl::close_cb);
    curl_easy_setopt(r->easy, CURLOPT_CLOSESOCKETDATA, &impl);
    if (curl_multi_add_handle(impl.multi, r->easy) != CURLM_OK) {
        impl.recycle(r->easy);
        return fail("curl_multi_add_handle failed");
    }
    Ticket ticket = r->ticket;
    impl.running.emplace(ticket, std::move(r));
    return ticket;
}

asio::io_context::executor_type UpstreamLane::executor() const {
    return impl_->io.get_executor();
}

void UpstreamLane::resume(Ticket ticket) {
    auto found = impl_->running.find(ticket);
    if (found != impl_->running.end())
        curl_easy_pause(found->second->easy, CURLPAUSE_CONT);
}

void UpstreamLane::cancel(Ticket ticket) {
    auto node = impl_->running.extract(ticket);
    if (!node.empty())
        impl_->drop(std::move(node.mapped()));
}

void UpstreamLane::shutdown() {
    impl_->shutdown();
}

}  // namespace harbex_desktop::proxy
