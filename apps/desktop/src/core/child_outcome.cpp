/*
 * Turns a finished helper's result into a failure message, preferring the program's own output to
 * its exit status.
 */
#include "core/child_outcome.hpp"

#include "core/text.hpp"

namespace harbex_desktop::child_outcome {

std::optional<std::string> failure(const platform::Bounded& run, std::string_view program) {
    if (run.running || run.exit_status == 0)
        return std::nullopt;
    std::string said = text::trim(text::lossy_utf8(run.output));
    if (!said.empty())
        return said;
    // Reached only with blank output; a negative status gets its own wording without the number.
    if (run.exit_status < 0)
        return text::format("{} 异常结束", program);
    return text::format("{} 退出状态 {}", program, std::to_string(run.exit_status));
}

}  // namespace harbex_desktop::child_outcome
