#pragma once
// Reading stored records and service replies strictly: one JSON value with only white space
// around it, and no member of the outermost object given twice (a repeated key would otherwise
// silently replace the first).

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace harbex_desktop::strict_json {

// nullopt for invalid JSON (including invalid UTF-8), trailing text, or a repeated member of
// the outermost object. Repeated members deeper down keep the last value.
std::optional<nlohmann::json> parse(std::string_view text);

// The value as a signed 32-bit integer: JSON integers only (no fractions, exponents or text).
std::optional<std::int32_t> as_i32(const nlohmann::json& value);

}  // namespace harbex_desktop::strict_json
