#pragma once
// Text helpers shared by the shell: UTF-8 checks and repair, Unicode-aware trimming, ASCII case,
// hexadecimal and percent escapes, small formats.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace harbex_desktop::text {

bool valid_utf8(std::string_view s);

// Bytes from outside (reply bodies, file names) as valid UTF-8 text: every invalid sequence
// becomes U+FFFD, so the text is always safe to trim, compare and put into JSON.
std::string lossy_utf8(std::string_view bytes);

// Trims leading and trailing Unicode white space (the White_Space property). The input must be
// valid UTF-8; invalid sequences are left in place.
std::string trim(std::string_view s);

// Whether any scalar value of the text has the White_Space property.
bool contains_space(std::string_view s);

// The number of Unicode scalar values of valid UTF-8 text.
std::size_t scalar_count(std::string_view s);

// The first `count` scalar values of valid UTF-8 text.
std::string first_scalars(std::string_view s, std::size_t count);

// Replaces each "{}" in order with the arguments.
std::string format(std::string_view pattern, std::string_view a);
std::string format(std::string_view pattern, std::string_view a, std::string_view b);

bool is_ascii_alpha(char c);
bool is_ascii_digit(char c);
bool is_ascii_alnum(char c);

char ascii_lower(char c);
std::string ascii_lowercase(std::string_view s);

// Equal when ASCII letters are compared without case (header names, schemes).
bool ascii_iequal(std::string_view a, std::string_view b);

// Without leading and trailing spaces and tabs, the only white space HTTP allows around values.
std::string_view trim_ows(std::string_view s);

// The value of a hexadecimal digit of either case, or -1.
int hex_digit_value(char c);
bool is_hex_digit(char c);

// Bytes as lower-case hexadecimal digits, two per byte.
std::string hex_lower(std::span<const unsigned char> bytes);

// Decodes "%XX" escapes; a "%" not followed by two hexadecimal digits stays as it is. With
// `plus_is_space` (form encoding) a "+" is a space. The result may hold any byte.
std::string percent_decode(std::string_view s, bool plus_is_space = false);

// Writes every byte that `keep` does not accept as "%XX" with upper-case digits.
template <class Keep>
std::string percent_encode(std::string_view s, Keep keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace harbex_desktop::text
