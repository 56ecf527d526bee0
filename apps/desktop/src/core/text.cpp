/*
 * Handles text byte by byte, without locale or library Unicode support. One decoder reads a scalar
 * value at an offset and reports its length; validation, trimming and the white space search step
 * along by that length, each treating a length of 0 in its own way. The repair routine checks byte
 * ranges itself, because it must know how far a broken sequence was sound, while counting and
 * cutting look just for lead bytes. The remaining helpers cover ASCII, hexadecimal and percent
 * escapes. No function keeps state between calls.
 */
#include "core/text.hpp"

#include <cstdint>

namespace harbex_desktop::text {
namespace {

// Decodes one scalar value at `i`; answers the byte length, or 0 for an invalid sequence.
std::size_t decode(std::string_view s, std::size_t i, char32_t& out) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t len;
    char32_t cp;
    if (c < 0x80) {
        out = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; checking here keeps the loop below
    // from reading past the view.
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E3 80 80 goes from 0x3 to 0xC0 to 0x3000.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // The smallest scalar each length may encode, indexed by length. It refuses overlong forms: C0
    // 80 decodes to 0, below 0x80.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    out = cp;
    return len;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

bool valid_utf8(std::string_view s) {
    char32_t cp;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = decode(s, i, cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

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
        // C0 and C1 could only start overlong forms, and F5 upwards would exceed U+10FFFF, so they
        // keep len at 0, as does a stray continuation byte.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            // The narrowed second byte excludes overlong forms after E0 and F0, surrogates after
            // ED and values above U+10FFFF after F4.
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
        if (j == len) {
            out.append(s.substr(i, len));
        } else {
            out += kReplacement;
        }
        // j counts the bytes accepted, at least the lead, so the loop advances and the offending
        // byte is examined afresh: E2 82 41 gives one replacement, then "A".
        i += j;
    }
    return out;
}

std::string trim(std::string_view s) {
    std::size_t start = 0, end = s.size();
    char32_t cp;
    // Leading: walk forward while the scalar is white space.
    while (start < end) {
        std::size_t n = decode(s, start, cp);
        if (n == 0 || !is_space(cp))
            break;
        start += n;
    }
    // Trailing: find the last scalar's start by skipping continuation bytes.
    while (end > start) {
        std::size_t k = end - 1;
        while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80)
            --k;
        std::size_t n = decode(s, k, cp);
        // The scalar must end exactly at `end`. For a space followed by a stray 80, k lands on the
        // space but k + 1 is short of `end`, so trimming stops and both bytes stay.
        if (n == 0 || k + n != end || !is_space(cp))
            break;
        end = k;
    }
    return std::string(s.substr(start, end - start));
}

bool contains_space(std::string_view s) {
    char32_t cp;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = decode(s, i, cp);
        if (n != 0 && is_space(cp))
            return true;
        // An invalid byte is stepped over singly, so white space after it is still found.
        i += n == 0 ? 1 : n;
    }
    return false;
}

std::size_t scalar_count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        // Counts the bytes that are not continuation bytes, one per scalar in valid text.
        if ((c & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

std::string first_scalars(std::string_view s, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Cuts at the lead byte after the last wanted scalar, which keeps multi-byte scalars
            // whole: "a€b" with count 2 stops at offset 4, and count 0 gives "".
            if (seen == count)
                return std::string(s.substr(0, i));
            ++seen;
        }
    }
    return std::string(s);
}

std::string format(std::string_view pattern, std::string_view a) {
    std::string out(pattern);
    if (auto at = out.find("{}"); at != std::string::npos)
        out.replace(at, 2, a);
    return out;
}

std::string format(std::string_view pattern, std::string_view a, std::string_view b) {
    std::string out(pattern);
    if (auto at = out.find("{}"); at != std::string::npos) {
        out.replace(at, 2, a);
        // Searching resumes behind the inserted text, so a "{}" inside `a` is not filled with `b`.
        if (auto next = out.find("{}", at + a.size()); next != std::string::npos)
            out.replace(next, 2, b);
    }
    return out;
}

bool is_ascii_alpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_alnum(char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowercase(std::string_view s) {
    std::string out(s);
    // Bytes outside A to Z pass unchanged, so multi-byte UTF-8 survives.
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

// The result points into the caller's storage and must not outlive it.
std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_hex_digit(char c) {
    return hex_digit_value(c) >= 0;
}

std::string hex_lower(std::span<const unsigned char> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        // High nibble first: 0xAF becomes "af".
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

std::string percent_decode(std::string_view s, bool plus_is_space) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (plus_is_space && s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && is_hex_digit(s[i + 1]) &&
                   is_hex_digit(s[i + 2])) {
            // "%4A" gives 4 * 16 + 10 = 74, the letter J.
            out += static_cast<char>(hex_digit_value(s[i + 1]) * 16 + hex_digit_value(s[i + 2]));
            // Skips both digits, so output is not decoded again: "%2541" becomes "%41".
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace harbex_desktop::text
