/*
 * Copies valid UTF-8 through unchanged and puts U+FFFD in place of whatever does not decode. One
 * pass looks at the lead byte for the length, checks the following bytes against their ranges, and
 * always moves on by at least one byte.
 */
#include "sync/lossy_utf8.hpp"

#include <cstdint>

namespace harbex_desktop::sync_text {

std::string lossy_utf8(std::string_view s) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            // The narrowed second byte shuts out overlong forms after E0 and F0, surrogates after
            // ED, and values above U+10FFFF after F4.
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        }
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // A maximal valid prefix of a broken sequence is replaced once, as the usual decoders do.
        std::size_t j = 1;
        for (; j < len && i + j < s.size(); ++j) {
            auto c = static_cast<unsigned char>(s[i + j]);
            std::uint32_t l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
            if (c < l || c > h)
                break;
        }
        // For E2 82 41 the loop stops at j = 2, so the two broken bytes become one replacement and
        // 41 is read afresh as "A".
        if (j == len) {
            out.append(s.substr(i, len));
        } else {
            out += kReplacement;
        }
        i += j;
    }
    return out;
}

}  // namespace harbex_desktop::sync_text
