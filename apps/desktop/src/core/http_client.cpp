#include "core/http_client.hpp"

namespace harbex_desktop::http {

// Placeholder until the libcurl transport lands: every request fails as unreachable.
struct Client::Impl {};

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    for (const auto& h : headers) {
        if (h.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(h.name[i]) == lower(name[i]);
        if (same) return h.value;
    }
    return std::nullopt;
}

Client::Client(Settings settings) : settings_(settings), impl_(std::make_unique<Impl>()) {}
Client::~Client() = default;

Result<std::shared_ptr<Client>> Client::create(const Settings& settings) {
    return std::shared_ptr<Client>(new Client(settings));
}

Result<Response> Client::send(const Request&) const { return fail("Couldn't connect to server"); }

Result<ResponseHead> Client::stream(const Request&, const std::function<bool(const ResponseHead&)>&,
                                    const std::function<bool(std::string_view)>&) const {
    return fail("Couldn't connect to server");
}

}  // namespace harbex_desktop::http
