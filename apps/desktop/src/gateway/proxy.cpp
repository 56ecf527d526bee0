/*
 * Builds origin strings and starts the gateway on two listeners, the app's and the documents',
 * handing over ownership of both.
 */
#include "gateway/proxy.hpp"

#include "gateway/server.hpp"

namespace harbex_desktop::proxy {

std::string origin_of(std::string_view address, std::uint16_t port) {
    return "http://" + std::string(address) + ":" + std::to_string(port);
}

Status serve(platform::Listener listener, platform::Listener documents,
             std::shared_ptr<state::ShellState> state, std::unique_ptr<WebFiles> web_files) {
    Options options;
    options.port = kPort;
    options.documents = std::move(documents);
    options.document_address = std::string(kDocumentAddress);
    options.document_port = kDocumentPort;
    options.web_files = std::move(web_files);
    // The listener, state and options are moved out here, so a failed start leaves nothing to
    // retry with.
    auto started = Gateway::start(std::move(listener), std::move(state), std::move(options));
    if (!started)
        return fail(started.error());
    // Serving lasts as long as the process; the gateway is never stopped.
    (void)started->release();
    return {};
}

}  // namespace harbex_desktop::proxy
