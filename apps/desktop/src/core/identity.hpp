#pragma once
// Platform identity: the few values that name the operating system to the service, the page and
// the file system. The macOS values are kept beside the Linux ones so that both formats stay
// tested; the build picks one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_version.hpp"

namespace harbex_desktop::identity {

struct Platform {
    std::string_view ua_system;     // the system token inside the User-Agent's parentheses
    std::string_view service_word;  // the platform word sent to the service
    std::string_view release_word;  // the platform of the release channel
};

inline constexpr Platform kMacos{"Macintosh; Intel Mac OS X 10_15_7", "macos", "darwin"};
inline constexpr Platform kLinux{"X11; Linux x86_64", "linux", "linux"};

#if defined(__APPLE__)
inline constexpr Platform kCurrent = kMacos;
#else
inline constexpr Platform kCurrent = kLinux;
#endif

inline constexpr std::string_view kBundleId = "cn.morvale.harbex.desktop";
// kAppVersion, the running version, comes from the build configuration's version
// (config/app.json) through the generated core/app_version.hpp.
inline constexpr unsigned kAppBuild = 1;
inline constexpr std::string_view kDefaultProductName = "汀岚云盘";

// "Mozilla/5.0 (...) ... <app>(<code>) desktop" for the given platform.
std::string user_agent(const Platform& platform, std::string_view app_name,
                       std::string_view service_code);

// The default per-user data folder for the platform: on macOS
// HOME/Library/Application Support/harbex-desktop, on Linux XDG_DATA_HOME/harbex-desktop
// (HOME/.local/share when XDG_DATA_HOME is unset or relative).
std::filesystem::path default_data_dir(const Platform& platform, const std::filesystem::path& home,
                                       const std::optional<std::string>& xdg_data_home);

}  // namespace harbex_desktop::identity
