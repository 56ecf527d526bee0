#pragma once
// A stand-in service of the desktop on the test's session bus (a tray host, a notification
// daemon): one well-known name and one object, served on a connection and thread of its own,
// so the code under test can make blocking calls to it. Gone from the bus when destroyed.

#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace harbex_test {

class BusService {
  public:
    // Answers one method call: the reply's value (a tuple), or nullptr for an empty reply.
    using Handler = std::function<GVariant*(const std::string& method, GVariant* parameters)>;

    // Owns `name` (waiting while an earlier owner leaves) and exports the first interface of
    // `introspection` at `path`.
    BusService(std::string name, std::string path, std::string introspection, Handler handler);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    bool owned() const { return owned_; }

  private:
    void run();

    std::string name_, path_, introspection_;
    Handler handler_;
    std::thread thread_;
    std::atomic<bool> ready_{false}, owned_{false};
    GMainLoop* loop_ = nullptr;
};

}  // namespace harbex_test
