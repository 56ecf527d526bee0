#pragma once
// A bound, listening TCP socket that is handed from start-up to the gateway.

#include <cstdint>
#include <string>

#include "core/result.hpp"

namespace harbex_desktop::platform {

class Listener {
  public:
    Listener() = default;
    explicit Listener(int fd) : fd_(fd) {}
    Listener(Listener&& other) noexcept : fd_(other.release()) {}
    Listener& operator=(Listener&& other) noexcept;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener();

    // Binds and listens on address:port (close-on-exec). The error is the system's text.
    static Result<Listener> bind(const std::string& address, std::uint16_t port);

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_ = -1;
};

}  // namespace harbex_desktop::platform
