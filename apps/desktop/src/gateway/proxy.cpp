#include "gateway/proxy.hpp"

namespace harbex_desktop::proxy {

// Until the gateway serves requests it keeps the port bound, so the single-instance guard holds.
Status serve(platform::Listener listener, std::shared_ptr<state::ShellState>) {
    static platform::Listener held;
    held = std::move(listener);
    return {};
}

}  // namespace harbex_desktop::proxy
