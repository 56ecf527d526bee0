#pragma once
// The generated application context: product identity, the command-permission table and the
// embedded web assets, assembled once at start-up.

#include <string>

#include "core/result.hpp"

namespace harbex_desktop::app_context {

struct AppContext {
    std::string product_name;
    std::string version;
    std::string bundle_id;
};

// Assembles the context; runs on the configuration thread.
Result<AppContext> generate();

// Runs `generate` on a thread of its own with an 8 MiB stack and waits for it.
Result<AppContext> generate_on_own_thread();

}  // namespace harbex_desktop::app_context
