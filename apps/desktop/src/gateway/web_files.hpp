#pragma once
// The web client's files: where they come from (a folder today; an embedded table can stand
// in behind the same interface), which request paths may name them, and their content types.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/reply.hpp"

namespace harbex_desktop::proxy {

class WebFiles {
  public:
    virtual ~WebFiles() = default;
    // Whether a regular file stands at the checked relative name ("assets/app.js").
    virtual bool exists(const std::string& relative) const = 0;
    // Its bytes, or nothing when it cannot be read.
    virtual std::optional<std::string> read(const std::string& relative) const = 0;
};

// Files on disk under one folder; symbolic links are followed but never out of the folder.
class FolderWebFiles : public WebFiles {
  public:
    explicit FolderWebFiles(std::filesystem::path root);
    bool exists(const std::string& relative) const override;
    std::optional<std::string> read(const std::string& relative) const override;

  private:
    std::filesystem::path root_;
};

// The relative name a request path asks for: leading "/" and one "harbex/" prefix removed,
// "index.html" when nothing remains. Nothing when a piece between "/" or "\" is empty or "..",
// also after percent-decoding (which may not hide a separator or a NUL either).
std::optional<std::string> relative_name(std::string_view path);

// The content type by the file name's extension (exact, case-sensitive).
std::string_view content_type(std::string_view file_name);

// 200 with the file and its content type, the single-page fallback to index.html for names
// without ".", else 404 "页面不存在". Reads the file system: call it on a worker.
Reply serve_web_file(const WebFiles& files, std::string_view path);

}  // namespace harbex_desktop::proxy
