#include "platform/sys/listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <system_error>

namespace harbex_desktop::platform {

Listener& Listener::operator=(Listener&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Listener::~Listener() {
    if (fd_ >= 0)
        ::close(fd_);
}

Result<Listener> Listener::bind(const std::string& address, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(std::generic_category().message(errno));
    Listener owner(fd);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        return fail(std::generic_category().message(EINVAL));
    // SO_REUSEADDR only lets a restarted shell rebind past TIME_WAIT; it never allows two
    // listeners on one port on Linux, so the single-instance guard holds.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail(std::generic_category().message(errno));
    if (::listen(fd, SOMAXCONN) != 0)
        return fail(std::generic_category().message(errno));
    return owner;
}

}  // namespace harbex_desktop::platform
