#pragma once
// The install: a fresh release check, the verified download, the hold on file fetches and the
// hand-over, one at a time in the process. Every failure after the one-install guard is also
// sent to the page as one "error" progress event. The hold stays set only when the application
// quits to be replaced; a failed hand-over, or an installer opened for the user, releases it.
//
// Blocking: the command layer runs it on the shared runtime.

#include <atomic>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "core/state.hpp"
#include "update/download.hpp"
#include "update/handover.hpp"
#include "update/progress.hpp"

namespace harbex_desktop::update {

// True exactly while an install runs past its guard.
extern std::atomic<bool> INSTALLING;

struct InstallOptions {
    DownloadOptions download;
    HandoverOptions handover;
};

// The success texts.
inline constexpr std::string_view kQuittingText = "应用即将退出并完成安装。安装包会在完成后删除。";
inline constexpr std::string_view kOpenedText = "安装程序已打开。安装结束后会删除安装包。";

Result<std::string> install_inner(const Hooks& hooks, const state::ShellState& state,
                                  const InstallOptions& options);

// The guard around install_inner: "正在下载安装包" (and no event) while another install runs.
Result<std::string> install_with(const Hooks& hooks, const state::ShellState& state,
                                 const InstallOptions& options);

// The body of `shell_install_update`.
Result<std::string> install(const std::shared_ptr<state::ShellState>& state,
                            std::function<void(const nlohmann::ordered_json&)> emit_progress,
                            std::function<void(int)> request_exit);

}  // namespace harbex_desktop::update
