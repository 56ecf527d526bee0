#include "shell/embedded_web.hpp"

#include <brotli/decode.h>

#include "tools/web_assets.hpp"

namespace harbex_desktop::window {

bool EmbeddedWebFiles::exists(const std::string& relative) const {
    return web_assets::find(relative).has_value();
}

std::optional<std::string> EmbeddedWebFiles::read(const std::string& relative) const {
    auto asset = web_assets::find(relative);
    if (!asset)
        return std::nullopt;
    std::string out(asset->identity_size, '\0');
    std::size_t size = out.size();
    auto status = BrotliDecoderDecompress(asset->brotli.size(),
                                          reinterpret_cast<const uint8_t*>(asset->brotli.data()),
                                          &size, reinterpret_cast<uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || size != asset->identity_size)
        return std::nullopt;
    return out;
}

}  // namespace harbex_desktop::window
