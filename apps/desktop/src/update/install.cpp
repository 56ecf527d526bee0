#include "update/install.hpp"

#include "sync/sync_gate.hpp"
#include "update/release_check.hpp"

namespace harbex_desktop::update {

std::atomic<bool> INSTALLING{false};

namespace {

// Clears INSTALLING however the run ends, an escaping exception included.
struct InstallingReset {
    ~InstallingReset() { INSTALLING.store(false, std::memory_order_release); }
};

}  // namespace

Result<std::string> install_inner(const Hooks& hooks, const state::ShellState& state,
                                  const InstallOptions& options) {
    auto chosen = fetch_chosen(state);
    if (!chosen)
        return fail(chosen.error());
    if (!*chosen)
        return fail("当前已是最新版本");
    auto verified = download_verified(hooks, state, **chosen, options.download);
    if (!verified)
        return fail(verified.error());

    sync_gate::HYDRATION_HOLD.store(true, std::memory_order_release);
    bool authenticated = release_authenticated(state.config.api_origin, state.config.tls_insecure);
    auto handed = install_macos(hooks, verified->path, authenticated, options.handover);
    // Held only while the application may be replaced under the drive: when the installer was
    // merely opened for the user the application keeps running, and so do its file fetches.
    if (!handed || *handed == Handover::opened_for_user)
        sync_gate::HYDRATION_HOLD.store(false, std::memory_order_release);
    if (!handed)
        return fail(handed.error());
    return std::string(*handed == Handover::replace_after_exit ? kQuittingText : kOpenedText);
}

Result<std::string> install_with(const Hooks& hooks, const state::ShellState& state,
                                 const InstallOptions& options) {
    if (INSTALLING.exchange(true, std::memory_order_acq_rel))
        return fail("正在下载安装包");
    InstallingReset reset;
    auto result = install_inner(hooks, state, options);
    if (!result)
        emit_progress(hooks, "error", 0, std::nullopt, result.error());
    return result;
}

Result<std::string> install(const std::shared_ptr<state::ShellState>& state,
                            std::function<void(const nlohmann::ordered_json&)> emit_progress,
                            std::function<void(int)> request_exit) {
    return install_with(Hooks{std::move(emit_progress), std::move(request_exit)}, *state, {});
}

}  // namespace harbex_desktop::update
