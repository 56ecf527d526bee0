#pragma once
// The surface through which a platform's sync-root engine (a file-manager integration that shows
// the drive as a local folder and fetches contents on demand) calls back into the shell: the
// provider interface, the entry record, one process-wide provider slot, and two rules the drive
// code shares: which names a local folder can hold, and which service errors mean "already gone".

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace harbex_sync_root {

using harbex_desktop::Result;
using harbex_desktop::Status;

// One remote entry of the drive.
struct CloudItem {
    std::string id;
    std::string name;  // passes windows_name_ok
    std::uint64_t size = 0;
    bool directory = false;
    bool operator==(const CloudItem&) const = default;
};

// Shared between threads; every operation is synchronous and blocks its caller until done, so
// call them from the engine's own threads, never from a task of the shell's shared runtime.
// Slot order: list, read, allow_fetch, delete, rename.
class Provider {
  public:
    virtual ~Provider() = default;
    virtual Result<std::vector<CloudItem>> list(const std::string& parent_id) = 0;
    virtual Result<std::string> read(const std::string& id, std::uint64_t offset,
                                     std::uint64_t length) = 0;
    virtual bool allow_fetch() = 0;
    // The interface's "delete" (a reserved word in C++).
    virtual Status delete_node(const std::string& id) = 0;
    virtual Status rename(const std::string& id, const std::string& name) = 0;
};

// Fills the process-wide slot when it is empty; a later provider is dropped at once. Safe from
// any thread. The installed provider lives until the process ends.
void install_provider(std::unique_ptr<Provider> provider);

// The installed provider, or null before installation.
Provider* installed_provider();

// Whether a local folder can hold an entry of this name (judged trimmed): 1 to 255 bytes, not
// "." or "..", not ending in "." or space, no control character and none of "*/:<>?\|.
bool windows_name_ok(std::string_view name);

// Whether a service error means the node is already deleted ("资源不存在" or "已删除").
bool delete_already_gone(std::string_view text);

}  // namespace harbex_sync_root
