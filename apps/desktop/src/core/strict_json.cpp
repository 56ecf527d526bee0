/*
 * Turns text into a JSON value and narrows JSON numbers to 32 bits, answering nullopt for unfit
 * input instead of throwing.
 */
#include "core/strict_json.hpp"

#include <limits>
#include <set>
#include <string>

namespace harbex_desktop::strict_json {

std::optional<nlohmann::json> parse(std::string_view text) {
    std::set<std::string> top_keys;
    bool repeated = false;
    // Keys at depth 1 are the members of the outermost value when it is an object.
    auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1 &&
            !top_keys.insert(parsed.get<std::string>()).second)
            repeated = true;
        // Returning true keeps every parsed element; the callback just records repeats, which are
        // judged once parsing ends.
        return true;
    };
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), watch, false);
    if (value.is_discarded() || repeated)
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> as_i32(const nlohmann::json& value) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    // Tested first because is_number_integer() also accepts unsigned values: 18446744073709551615
    // read as a signed 64-bit number would become -1 and pass the range check below.
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        // 2147483647 passes, 2147483648 is refused.
        if (v > static_cast<std::uint64_t>(hi))
            return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v < lo || v > hi)
            return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    return std::nullopt;
}

}  // namespace harbex_desktop::strict_json
