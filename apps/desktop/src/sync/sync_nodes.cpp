// Remote delete and rename of drive entries, with the root protected and names checked.

#include "core/text.hpp"
#include "sync/session_refresh.hpp"
#include "sync/sync_drive.hpp"

namespace harbex_desktop::sync_drive {
namespace {

bool is_root(const std::string& id) {
    return id == "0" || text::trim(id).empty();
}

std::string node_path(const std::string& id) {
    return "/harbex/api/v1/nodes/" + path_segment(id);
}

}  // namespace

Status trash_node(ShellState& state, const std::string& id) {
    if (is_root(id))
        return fail("不能删除同步根");
    if (!state.vault.current())
        return fail("未登录");
    const auto path = node_path(id);
    auto reply = send_with_refresh(state, [&](const std::optional<std::string>& token) {
        return delete_raw(state, path, token);
    });
    if (!reply)
        return fail(reply.error());
    auto data = data_of(*reply);
    // A node the service no longer has is as deleted as the user wanted.
    if (!data && !harbex_sync_root::delete_already_gone(data.error()))
        return fail(data.error());
    return {};
}

Status rename_node(ShellState& state, const std::string& id, const std::string& name) {
    if (is_root(id))
        return fail("不能重命名同步根");
    // A name that is not UTF-8 cannot travel in the JSON body as it is.
    std::string trimmed = text::trim(name);
    if (!text::valid_utf8(trimmed) || !harbex_sync_root::windows_name_ok(trimmed))
        return fail("名称不能使用");
    if (!state.vault.current())
        return fail("未登录");
    const auto path = node_path(id) + "/rename";
    const std::string body = json{{"name", trimmed}}.dump();
    auto reply = send_with_refresh(state, [&](const std::optional<std::string>& token) {
        return post_raw(state, path, body, token);
    });
    if (!reply)
        return fail(reply.error());
    if (auto data = data_of(*reply); !data)
        return fail(data.error());
    return {};
}

}  // namespace harbex_desktop::sync_drive
