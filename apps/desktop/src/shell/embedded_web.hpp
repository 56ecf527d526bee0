#pragma once
// The web build compiled into the shell, served by the gateway when the application has no
// resource folder. Each file is decoded once, on its first request, and every later reply sends
// the same bytes.

#include <memory>
#include <mutex>

#include "gateway/web_files.hpp"

namespace harbex_desktop::window {

class EmbeddedWebFiles : public proxy::WebFiles {
  public:
    EmbeddedWebFiles();
    ~EmbeddedWebFiles() override;
    bool exists(const std::string& relative) const override;
    // The file's bytes, decompressed; null when the entry is missing or corrupt.
    proxy::WebBytes read(const std::string& relative) const override;
    bool in_memory() const override { return true; }

  private:
    struct Decoded;
    std::unique_ptr<Decoded[]> decoded_;  // one per entry of the table, in its order
};

}  // namespace harbex_desktop::window
