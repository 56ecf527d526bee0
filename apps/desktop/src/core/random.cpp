/*
 * Fills buffers through OpenSSL's RAND_bytes and turns them into hexadecimal text: random_hex(16)
 * gives 32 digits.
 */
#include "core/random.hpp"

#include <openssl/rand.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "core/text.hpp"

namespace harbex_desktop {

void random_fill(std::span<unsigned char> out) {
    // RAND_bytes takes an int length, so an oversized span ends the process before the cast.
    if (out.size() > static_cast<std::size_t>(INT_MAX) ||
        RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
        std::abort();
}

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    random_fill(buffer);
    return text::hex_lower(buffer);
}

}  // namespace harbex_desktop
