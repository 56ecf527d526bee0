#pragma once
// The per-launch gateway secret: a random token made at start-up that the window's cookie
// store carries as an HttpOnly, SameSite=Strict cookie. The gateway admits API, WebSocket and
// picked-file requests only with it. Never forwarded, never logged.

#include <string>
#include <string_view>

namespace harbex_desktop::proxy {

inline constexpr std::string_view kSecretCookie = "harbex_gate";

// The secret of this launch (made on first use, 32 random bytes as 64 hexadecimal digits).
// Tests that talk to the gateway from outside the window set it with the test-only variable
// HARBEX_TEST_GATEWAY_SECRET, read once.
const std::string& launch_secret();

}  // namespace harbex_desktop::proxy
