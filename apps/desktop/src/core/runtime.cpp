#include "core/runtime.hpp"

#include <boost/asio/thread_pool.hpp>
#include <thread>

namespace harbex_desktop::runtime {
namespace {

boost::asio::thread_pool& pool() {
    // Never destroyed: detached tasks may still run while the process exits.
    static auto* p =
        new boost::asio::thread_pool(std::max(4u, std::thread::hardware_concurrency()));
    return *p;
}

}  // namespace

boost::asio::any_io_executor executor() {
    return pool().get_executor();
}

void spawn(std::function<void()> task) {
    boost::asio::post(pool(), std::move(task));
}

}  // namespace harbex_desktop::runtime
