#pragma once
// What an install needs of the application: a way to tell the page how it is going (the event
// "harbex-update-progress") and a way to end the application for the hand-over.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace harbex_desktop::update {

inline constexpr std::string_view kProgressEvent = "harbex-update-progress";

struct Hooks {
    // Delivers one payload of kProgressEvent to the page; failures are the emitter's own.
    std::function<void(const nlohmann::ordered_json&)> emit_progress;
    // Ends the application with the exit code; callable from any thread.
    std::function<void(int)> request_exit;
};

// {message, phase, received, total}: `total` null when absent.
nlohmann::ordered_json progress_payload(std::string_view phase, std::uint64_t received,
                                        std::optional<std::uint64_t> total,
                                        std::string_view message);

void emit_progress(const Hooks& hooks, std::string_view phase, std::uint64_t received,
                   std::optional<std::uint64_t> total, std::string_view message);

}  // namespace harbex_desktop::update
