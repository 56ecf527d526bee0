#pragma once
// Small text rules shared by the updater's parts: ASCII letter case, hexadecimal digits and the
// file extensions that mark an installer.

#include <string_view>

#include "core/text.hpp"

namespace harbex_desktop::update {

inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

inline bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f');
}

// "appimage", "dmg", "exe", "msi", "pkg", "zip", "rpm" or "deb", in any letter case.
inline bool installer_extension(std::string_view ext) {
    for (std::string_view known : {"appimage", "dmg", "exe", "msi", "pkg", "zip", "rpm", "deb"}) {
        if (text::ascii_iequal(ext, known))
            return true;
    }
    return false;
}

}  // namespace harbex_desktop::update
