#pragma once
// The fake cloud service (testing/fake-cloud) on a free loopback port, for the life of the
// object: started with node, stopped with SIGTERM. Its control API (/__fake/...) is reached
// with `control`.

#include <sys/types.h>
#include <string>

namespace harbex_test {

class FakeCloud {
  public:
    FakeCloud();  // throws when node cannot start it
    ~FakeCloud();
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    const std::string& origin() const { return origin_; }

    // Sends a control or service request (`path` begins with "/") with a JSON body and an
    // optional bearer token; answers the reply body, and throws on a transport failure or a
    // status that is not 2xx.
    std::string control(const std::string& method, const std::string& path,
                        const std::string& json_body = "{}", const std::string& token = "") const;

  private:
    pid_t pid_ = -1;
    std::string origin_;
};

}  // namespace harbex_test
