/*
 * Picks the secret once per process and hands out references to that one string.
 */
#include "gateway/launch_secret.hpp"

#include "core/config.hpp"
#include "core/random.hpp"

namespace harbex_desktop::proxy {

const std::string& launch_secret() {
    // Concurrent first callers wait for this single initialisation.
    static const std::string secret = [] {
        if (auto fixed = config::env_text("HARBEX_TEST_GATEWAY_SECRET"))
            return *fixed;
        return random_hex(32);
    }();
    return secret;
}

}  // namespace harbex_desktop::proxy
