#pragma once
// The wire between the page and the dispatcher. The bridge script (bridge.js, the page's own
// world, top frame) defines window.__HARBEX_SHELL__; the relay script (relay.js, an isolated
// world, every frame) is the only code that can reach the message handler, and adds what the
// page cannot forge: whether the sending frame is the top frame. Which document the caller is
// comes from the web view, never from the message.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "shell/command_table.hpp"
#include "shell/commands.hpp"

namespace harbex_desktop::bridge {

// The isolated world of the relay, also the name of its message handler.
inline constexpr std::string_view kWorld = "harbex";

// The platform's drag events, turned by the bridge into "harbex-shell-drag"/"harbex-shell-drop".
inline constexpr std::string_view kDragEnter = "harbex://drag-enter";
inline constexpr std::string_view kDragOver = "harbex://drag-over";
inline constexpr std::string_view kDragLeave = "harbex://drag-leave";
inline constexpr std::string_view kDragDrop = "harbex://drag-drop";

// bridge.js with the method table of the command table filled in, and the document server's
// origin (empty: none) as the bridge's `documentOrigin`.
std::string page_script(const std::vector<commands::CommandSpec>& table,
                        std::string_view document_origin = {});

// One command call as the relay sends it: {"cmd", "args", "top"}.
struct Call {
    std::string command;
    nlohmann::ordered_json args;
    bool top_frame = false;
};
// The longest call text read. The largest real arguments (a list of uploaded paths, a
// notification text) stay far below it; a longer text is refused before it is parsed, so a
// page cannot hold the window with megabytes of JSON.
inline constexpr std::size_t kMaxCallBytes = 4 * 1024 * 1024;

// The call, or the error to answer: "操作失败" for a text that is not a call, the argument
// error of the command for a call longer than kMaxCallBytes.
Result<Call> read_call(std::string_view text);

// The relay's answer text: {"ok":true,"value":…} or {"ok":false,"error":"…"}.
std::string answer_text(const commands::Answer& answer);

// The isolated-world script that hands one event to the page.
std::string event_script(std::string_view event, const nlohmann::ordered_json& payload);

}  // namespace harbex_desktop::bridge
