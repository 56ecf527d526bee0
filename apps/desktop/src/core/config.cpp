/*
 * Builds the configuration from environment variables. env_text drops unset, non-UTF-8 and blank
 * values, env_or puts the default in their place, and from_env then strips slashes or validates. A
 * name or code that fails its check is replaced whole by the default, not repaired.
 */
#include "core/config.hpp"

#include <cstdlib>

#include "core/identity.hpp"
#include "core/text.hpp"

namespace harbex_desktop::config {

std::optional<std::string> env_text(const char* name) {
    const char* raw = std::getenv(name);
    if (!raw || !text::valid_utf8(raw))
        return std::nullopt;
    std::string trimmed = text::trim(raw);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

std::string env_or(const char* name, std::string_view fallback) {
    if (auto value = env_text(name))
        return *value;
    return std::string(fallback);
}

std::string trim_slash(std::string_view text) {
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return std::string(text);
}

// The first character must be a letter, so "1app" fails while "a.b-1" passes.
bool valid_app_name(std::string_view name) {
    if (name.empty() || !text::is_ascii_alpha(name[0]))
        return false;
    for (char c : name) {
        if (!text::is_ascii_alnum(c) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

bool valid_service_code(std::string_view code) {
    if (code.empty() || code.size() > 64)
        return false;
    for (char c : code) {
        if (!text::is_ascii_alnum(c) && c != '_' && c != '-')
            return false;
    }
    return true;
}

Config Config::from_env() {
    Config c;
    auto insecure = env_text("HARBEX_TLS_INSECURE");
    // Unset or blank means off; of the set values only exactly "0" does, so "false" switches this
    // on.
    c.tls_insecure = insecure && *insecure != "0";
    c.api_origin = trim_slash(env_or("HARBEX_API_ORIGIN", kBuiltInApiOrigin));
    c.web_dev = trim_slash(env_or("HARBEX_WEB_DEV", kDefaultWebDev));
    std::string app = env_or("HARBEX_APP_NAME", kDefaultAppName);
    c.app_name = valid_app_name(app) ? app : std::string(kDefaultAppName);
    std::string code = env_or("HARBEX_SERVICE_CODE", kDefaultServiceCode);
    c.service_code = valid_service_code(code) ? code : std::string(kDefaultServiceCode);
    c.bundle_id = std::string(identity::kBundleId);
    return c;
}

}  // namespace harbex_desktop::config
