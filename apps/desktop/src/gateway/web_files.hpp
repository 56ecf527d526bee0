#pragma once
// The web client's files: where they come from (a folder, or the table compiled into the
// shell behind the same interface), which request paths may name them, and their content types.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/reply.hpp"

namespace harbex_desktop::proxy {

// A file's bytes, shared by every reply that sends them and never changed once made.
using WebBytes = std::shared_ptr<const std::string>;

class WebFiles {
  public:
    virtual ~WebFiles() = default;
    // Whether a regular file stands at the checked relative name ("assets/app.js").
    virtual bool exists(const std::string& relative) const = 0;
    // Its bytes, or null when it cannot be read.
    virtual WebBytes read(const std::string& relative) const = 0;
    // Whether exists() and read() answer from memory, never waiting on the disk: the gateway
    // then serves on its own thread instead of handing the request to a worker.
    virtual bool in_memory() const { return false; }
};

// Files on disk under one folder; symbolic links are followed but never out of the folder.
class FolderWebFiles : public WebFiles {
  public:
    explicit FolderWebFiles(std::filesystem::path root);
    bool exists(const std::string& relative) const override;
    WebBytes read(const std::string& relative) const override;

  private:
    std::filesystem::path root_;
};

// The relative name a request path asks for: leading "/" and one "harbex/" prefix removed, "."
// pieces (also percent-encoded) left out, "index.html" when nothing remains. Nothing when a
// piece between "/" or "\" is empty or "..", also after percent-decoding (which may not hide a
// separator or a NUL either).
std::optional<std::string> relative_name(std::string_view path);

// The content type by the file name's extension (exact, case-sensitive).
std::string_view content_type(std::string_view file_name);

// A web file's reply: the status, its type and policy, and the bytes, sent without a copy.
struct WebFileReply {
    unsigned status = 200;
    std::string_view content_type;
    WebBytes body;  // never null
    // The Content-Security-Policy; the app's own goes with "X-Frame-Options: SAMEORIGIN" for
    // engines that read no frame-ancestors.
    std::string_view policy = kOwnFramesPolicy;
};

// The status line and headers of `reply` as beast would write them for HTTP/1.`version % 10`
// ("Content-Type", "Content-Security-Policy", "X-Frame-Options" with the app's own policy,
// "Connection" where the version's default differs, "Content-Length"), ending with the empty
// line.
std::string web_file_head(unsigned version, const WebFileReply& reply, bool keep_alive);

// 200 with the file and its content type, the single-page fallback to index.html for names
// without ".", else 404 "页面不存在". Unless `files` are in memory this reads the file system:
// call it on a worker.
WebFileReply serve_web_file(const WebFiles& files, std::string_view path);

}  // namespace harbex_desktop::proxy
