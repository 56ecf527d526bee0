/*
 * Builds the progress payload and passes it to the application's hook when one is set.
 */
#include "update/progress.hpp"

#include <string>

namespace harbex_desktop::update {

nlohmann::ordered_json progress_payload(std::string_view phase, std::uint64_t received,
                                        std::optional<std::uint64_t> total,
                                        std::string_view message) {
    nlohmann::ordered_json out;
    // ordered_json keeps insertion order, so these assignments fix the order of the keys.
    out["message"] = std::string(message);
    out["phase"] = std::string(phase);
    out["received"] = received;
    out["total"] = total ? nlohmann::ordered_json(*total) : nlohmann::ordered_json(nullptr);
    return out;
}

void emit_progress(const Hooks& hooks, std::string_view phase, std::uint64_t received,
                   std::optional<std::uint64_t> total, std::string_view message) {
    // Calling an empty std::function would throw, so an unset hook means the progress is dropped.
    if (hooks.emit_progress)
        hooks.emit_progress(progress_payload(phase, received, total, message));
}

}  // namespace harbex_desktop::update
