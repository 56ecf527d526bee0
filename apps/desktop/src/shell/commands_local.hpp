#pragma once
// Pieces of the local-file commands that tests drive on their own.

#include <functional>
#include <memory>
#include <string_view>

#include "core/state.hpp"
#include "shell/commands.hpp"

namespace harbex_desktop::commands {

// The answer to a pick while a chooser is still open.
inline constexpr std::string_view kChooserOpen = "已经打开了一个选择窗口，请先在那里选好或取消";

// Schedules the next look after one pause (15 ms on the shared runtime's timer).
using Pause = std::function<void(std::function<void()> next)>;
Pause runtime_pause();

// Gives a drop noted by the window up to 20 pauses to arrive, then takes it (the empty list
// when nothing was dropped).
void take_drop(std::shared_ptr<state::ShellState> state, Pause pause, Reply reply);

// The next queued explorer upload as the page receives it, or null.
Answer take_explorer_upload(state::ShellState& state);

}  // namespace harbex_desktop::commands
