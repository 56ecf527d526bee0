#pragma once
// Bytes from outside (reply bodies, file names) as valid UTF-8 text: every invalid sequence
// becomes U+FFFD, so the text is always safe to trim, compare and put into JSON.

#include <string>
#include <string_view>

namespace harbex_desktop::sync_text {

std::string lossy_utf8(std::string_view bytes);

}  // namespace harbex_desktop::sync_text
