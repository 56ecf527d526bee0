// The drive provider: each operation runs its body on the shared runtime and blocks the calling
// thread (an engine's own callback thread) until it has finished.

#include <future>

#include "core/runtime.hpp"
#include "sync/sync_drive.hpp"
#include "sync/sync_gate.hpp"

namespace harbex_desktop::sync_drive {
namespace {

template <class Fn>
auto on_runtime(Fn&& fn) -> decltype(fn()) {
    using R = decltype(fn());
    std::promise<R> done;
    auto answer = done.get_future();
    runtime::spawn([&] {
        try {
            done.set_value(fn());
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    return answer.get();
}

}  // namespace

Result<std::vector<CloudItem>> Drive::list(const std::string& parent_id) {
    return on_runtime([&] { return list_folder(*state_, parent_id); });
}

Result<std::string> Drive::read(const std::string& id, std::uint64_t offset, std::uint64_t length) {
    return on_runtime([&] { return read_with_retry(*state_, id, offset, length); });
}

bool Drive::allow_fetch() {
    return sync_gate::fetch_allowed();
}

Status Drive::delete_node(const std::string& id) {
    if (!state_->vault.current())
        return fail("未登录");
    return on_runtime([&] { return trash_node(*state_, id); });
}

Status Drive::rename(const std::string& id, const std::string& name) {
    return on_runtime([&] { return rename_node(*state_, id, name); });
}

}  // namespace harbex_desktop::sync_drive
