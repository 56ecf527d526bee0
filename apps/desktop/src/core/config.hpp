#pragma once
// The configuration read once from the environment at start-up.

#include <optional>
#include <string>
#include <string_view>

namespace harbex_desktop::config {

#ifndef HARBEX_DEFAULT_API_ORIGIN
#define HARBEX_DEFAULT_API_ORIGIN "http://127.0.0.1:17330"
#endif
// The service this build talks to unless HARBEX_API_ORIGIN says otherwise (a build setting).
inline constexpr std::string_view kBuiltInApiOrigin = HARBEX_DEFAULT_API_ORIGIN;
inline constexpr std::string_view kDefaultWebDev = "http://127.0.0.1:5173";
inline constexpr std::string_view kDefaultAppName = "Harbex";
inline constexpr std::string_view kDefaultServiceCode = "local";

struct Config {
    std::string api_origin;
    std::string web_dev;
    std::string app_name;
    std::string service_code;
    std::string bundle_id;
    bool tls_insecure = false;

    // Never fails: an invalid or missing value falls back to its default.
    static Config from_env();
};

// The variable's value as text when present, valid UTF-8 and not blank (then trimmed).
std::optional<std::string> env_text(const char* name);

// The trimmed value of a present, non-blank variable, else `fallback` unchanged.
std::string env_or(const char* name, std::string_view fallback);

// Every trailing "/" removed.
std::string trim_slash(std::string_view text);

bool valid_app_name(std::string_view name);
bool valid_service_code(std::string_view code);

}  // namespace harbex_desktop::config
