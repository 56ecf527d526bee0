#pragma once
// Small text rules shared by the updater's parts: ASCII letter case, hexadecimal digits and the
// file extensions that mark an installer.

#include <string_view>

#include "core/text.hpp"

namespace harbex_desktop::update {

using text::ascii_lower;
using text::is_hex_digit;

// "appimage", "dmg", "exe", "msi", "pkg", "zip", "rpm" or "deb", in any letter case.
inline bool installer_extension(std::string_view ext) {
    for (std::string_view known : {"appimage", "dmg", "exe", "msi", "pkg", "zip", "rpm", "deb"}) {
        if (text::ascii_iequal(ext, known))
            return true;
    }
    return false;
}

}  // namespace harbex_desktop::update
