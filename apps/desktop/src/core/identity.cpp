/*
 * Builds the User-Agent text and picks the per-user data folder, both from the values passed in,
 * so either platform's result can be computed on any build.
 */
#include "core/identity.hpp"

#include "core/text.hpp"

namespace harbex_desktop::identity {

std::string user_agent(const Platform& platform, std::string_view app_name,
                       std::string_view service_code) {
    std::string ua = "Mozilla/5.0 (";
    ua += platform.ua_system;
    ua += ") AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 ";
    ua += app_name;
    ua += "(";
    ua += service_code;
    ua += ") desktop";
    return ua;
}

std::filesystem::path default_data_dir(const Platform& platform, const std::filesystem::path& home,
                                       const std::optional<std::string>& xdg_data_home) {
    // Decided by the platform passed in, not by the build; on this branch XDG_DATA_HOME is
    // ignored.
    if (platform.service_word == kMacos.service_word)
        return home / "Library/Application Support/harbex-desktop";
    // The emptiness test must come before the index.
    if (xdg_data_home && !xdg_data_home->empty() && (*xdg_data_home)[0] == '/')
        return std::filesystem::path(*xdg_data_home) / "harbex-desktop";
    return home / ".local/share/harbex-desktop";
}

}  // namespace harbex_desktop::identity
