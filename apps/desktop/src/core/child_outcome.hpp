#pragma once
// How a helper program that ended unsuccessfully went, in the words the shell reports: what the
// program itself said, else how it ended. One wording for every helper (the opener of an
// installer, notify-send).

#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/process.hpp"

namespace harbex_desktop::child_outcome {

// Nothing when the program exited with 0 or was still running when the wait ended (it has
// taken the work over). Otherwise its output, trimmed, or "{program} 退出状态 {n}", or
// "{program} 异常结束" when a signal ended it.
std::optional<std::string> failure(const platform::Bounded& run, std::string_view program);

}  // namespace harbex_desktop::child_outcome
