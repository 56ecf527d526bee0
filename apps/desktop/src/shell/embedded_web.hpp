#pragma once
// The web build compiled into the shell, served by the gateway when the application has no
// resource folder.

#include "gateway/web_files.hpp"

namespace harbex_desktop::window {

class EmbeddedWebFiles : public proxy::WebFiles {
  public:
    bool exists(const std::string& relative) const override;
    // The file's bytes, decompressed; nothing when the entry is missing or corrupt.
    std::optional<std::string> read(const std::string& relative) const override;
};

}  // namespace harbex_desktop::window
