// The tree refresh (re-listing the folders that were synced before) and the pause push.

#include <cstdio>
#include <system_error>

#include "core/product.hpp"
#include "core/text.hpp"
#include "sync/sync_cache.hpp"
#include "sync/sync_drive.hpp"
#include "sync/sync_gate.hpp"

namespace harbex_desktop::sync_drive {
namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool is_folder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);  // a link to a folder counts
}

}  // namespace

Status align_directory(ShellState& state, const std::string& folder_id,
                       const std::filesystem::path& /*local_path*/) {
    auto fetched = fetch_children(state, folder_id);
    if (fetched) {
        (void)persist_children(folder_id, *fetched);
        if (folder_id == "0")
            clear_listing_note();
        return {};
    }
    if (!load_children(folder_id))
        return fail(fetched.error());
    if (folder_id == "0") {
        const std::string& failure = fetched.error();
        if (contains(failure, "未登录"))
            remember_notice("还没登录，显示的是上次打开过的目录");
        else if (contains(failure, "无法连接"))
            remember_notice("当前没有网络，显示的是上次打开过的目录");
        else
            remember_notice("暂时连不上云盘，显示的是上次打开过的目录");
    }
    return {};
}

Status refresh_tree(ShellState& state) {
    if (sync_gate::paused())
        return {};
    if (!state.vault.current())
        return fail("未登录");
    const auto root = product::sync_folder();
    if (auto aligned = align_directory(state, "0", root); !aligned)
        return aligned;

    // The root is aligned; without the cache there is no list of the folders synced before to
    // go on with, which is no failure of the refresh.
    auto cache = sync_cache::Cache::open(sync_cache::default_path());
    if (!cache)
        return {};
    auto ids = cache->listed_directory_ids();
    if (!ids)
        return {};
    for (const auto& id : *ids) {
        if (id == "0")
            continue;
        auto chain = cache->directory_chain(id);
        if (!chain || !*chain || (*chain)->empty())
            continue;
        auto local = root;
        for (const auto& name : **chain)
            local /= name;
        if (!is_folder(local))
            continue;
        if (auto aligned = align_directory(state, id, local); !aligned)
            std::fprintf(
                stderr, "%s\n",
                text::format("同步目录还不能对齐 {}：{}", local.string(), aligned.error()).c_str());
    }
    return {};
}

Status push_pause(ShellState& state, bool paused) {
    if (!state.vault.current())
        return {};
    std::string body = json{{"device_id", state.device_id}}.dump();
    auto sent =
        post_data(state, paused ? "/harbex/api/v1/sync/pause" : "/harbex/api/v1/sync/resume", body);
    // A service without these endpoints answers 404; it has nothing to learn.
    if (!sent && !contains(sent.error(), "HTTP 404"))
        return fail(sent.error());
    return {};
}

}  // namespace harbex_desktop::sync_drive
