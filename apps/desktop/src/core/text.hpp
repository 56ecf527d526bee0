#pragma once
// Text helpers shared by the shell: UTF-8 checks, Unicode-aware trimming, small formats.

#include <cstddef>
#include <string>
#include <string_view>

namespace harbex_desktop::text {

bool valid_utf8(std::string_view s);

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

// Equal when ASCII letters are compared without case (header names, schemes).
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace harbex_desktop::text
