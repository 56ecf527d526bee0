#pragma once
// A shell state for updater tests: the given API origin, a real HTTP client, and a session
// when a token is given. No keychain is involved.

#include <memory>
#include <optional>
#include <string>

#include "core/config.hpp"
#include "core/http_client.hpp"
#include "core/session.hpp"
#include "core/state.hpp"

namespace harbex_test {

inline std::shared_ptr<harbex_desktop::state::ShellState> update_state(
    const std::string& api_origin, std::optional<std::string> access_token = std::nullopt,
    bool tls_insecure = false) {
    using namespace harbex_desktop;
    config::Config c;
    c.api_origin = api_origin;
    c.app_name = "Harbex";
    c.service_code = "local";
    c.tls_insecure = tls_insecure;
    auto client = http::Client::create({.verify_tls = !tls_insecure});
    std::optional<session::Tokens> tokens;
    if (access_token)
        tokens = session::Tokens{*access_token, "refresh"};
    return std::make_shared<state::ShellState>(c, client.value(), tokens, "test-agent",
                                               "dv_test0000", "test", std::nullopt);
}

}  // namespace harbex_test
