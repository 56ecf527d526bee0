#include "gateway/launch_secret.hpp"

#include <openssl/rand.h>

#include <cstdlib>

#include "core/config.hpp"

namespace harbex_desktop::proxy {

const std::string& launch_secret() {
    static const std::string secret = [] {
        if (auto fixed = config::env_text("HARBEX_TEST_GATEWAY_SECRET")) return *fixed;
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();
        static constexpr char kHex[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char b : bytes) {
            hex += kHex[b >> 4];
            hex += kHex[b & 0x0F];
        }
        return hex;
    }();
    return secret;
}

}  // namespace harbex_desktop::proxy
