#include "shell/app_context.hpp"

#include <pthread.h>

#include <cstring>

#include "core/identity.hpp"

namespace harbex_desktop::app_context {

inline constexpr std::size_t kStackBytes = 8 * 1024 * 1024;

Result<AppContext> generate() {
    return AppContext{std::string(identity::kDefaultProductName),
                      std::string(identity::kAppVersion), std::string(identity::kBundleId)};
}

Result<AppContext> generate_on_own_thread() {
    // std::thread cannot choose its stack size; pthread can.
    struct Slot {
        std::optional<Result<AppContext>> result;
    } slot;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackBytes);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            static_cast<Slot*>(p)->result.emplace(generate());
            return nullptr;
        },
        &slot);
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(std::string("无法启动配置线程: ") + std::strerror(rc));
    pthread_join(thread, nullptr);
    return std::move(*slot.result);
}

}  // namespace harbex_desktop::app_context
