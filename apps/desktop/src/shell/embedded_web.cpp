#include "shell/embedded_web.hpp"

#include <brotli/decode.h>

#include <atomic>

#include "tools/web_assets.hpp"

namespace harbex_desktop::window {
namespace {

proxy::WebBytes decode(const web_assets::Asset& asset) {
    std::string out(asset.identity_size, '\0');
    std::size_t size = out.size();
    auto status = BrotliDecoderDecompress(asset.brotli.size(),
                                          reinterpret_cast<const uint8_t*>(asset.brotli.data()),
                                          &size, reinterpret_cast<uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || size != asset.identity_size)
        return nullptr;
    return std::make_shared<const std::string>(std::move(out));
}

}  // namespace

// An entry's bytes once decoded (null too when it proved corrupt). `bytes` is written once,
// under the lock, before `done` is set; after that it is only read, without the lock.
struct EmbeddedWebFiles::Decoded {
    std::atomic<bool> done{false};
    std::mutex publish;
    proxy::WebBytes bytes;
};

EmbeddedWebFiles::EmbeddedWebFiles()
    : decoded_(std::make_unique<Decoded[]>(web_assets::all().size())) {}

EmbeddedWebFiles::~EmbeddedWebFiles() = default;

bool EmbeddedWebFiles::exists(const std::string& relative) const {
    return web_assets::index_of(relative).has_value();
}

proxy::WebBytes EmbeddedWebFiles::read(const std::string& relative) const {
    auto index = web_assets::index_of(relative);
    if (!index)
        return nullptr;
    Decoded& entry = decoded_[*index];
    if (entry.done.load(std::memory_order_acquire))
        return entry.bytes;
    // Decoded outside the lock: two first requests at once may both decode (a millisecond for
    // the largest script), and the first to finish is kept. No request waits for another's.
    proxy::WebBytes fresh = decode(web_assets::all()[*index]);
    std::lock_guard lock(entry.publish);
    if (!entry.done.load(std::memory_order_relaxed)) {
        entry.bytes = std::move(fresh);
        entry.done.store(true, std::memory_order_release);
    }
    return entry.bytes;
}

}  // namespace harbex_desktop::window
