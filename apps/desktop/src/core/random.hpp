#pragma once
// Fresh random bytes from the system's generator, for ids, tokens and secrets.

#include <cstddef>
#include <span>
#include <string>

namespace harbex_desktop {

// Fills `out`. Without entropy no id or secret the shell makes would be safe, so a failing
// generator ends the process rather than handing out guessable values.
void random_fill(std::span<unsigned char> out);

// `bytes` random bytes as 2 × `bytes` lower-case hexadecimal digits.
std::string random_hex(std::size_t bytes);

}  // namespace harbex_desktop
