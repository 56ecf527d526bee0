#include "sync/mount.hpp"

#include "core/identity.hpp"
#include "core/product.hpp"

namespace harbex_desktop::mount {

std::string MountStatus::summary() const { return "同步盘：" + root_path; }

MountStatus current_status(std::uint64_t cache_used, std::uint64_t cache_limit) {
    MountStatus s;
    s.platform = std::string(identity::kCurrent.service_word);
    s.root_path = product::sync_folder().string();
    s.cache_used = cache_used;
    s.cache_limit = cache_limit;
    return s;
}

void attach(std::shared_ptr<state::ShellState>) {}

}  // namespace harbex_desktop::mount
