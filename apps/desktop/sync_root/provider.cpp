/*
 * Keeps the one process-wide provider and holds two small text rules, for file names and for
 * deletion messages.
 */
#include "sync_root/provider.hpp"

#include <atomic>

#include "core/text.hpp"

namespace harbex_sync_root {
namespace {

// Never emptied: the provider outlives everything that might still call it.
std::atomic<Provider*> PROVIDER{nullptr};

}  // namespace

void install_provider(std::unique_ptr<Provider> provider) {
    Provider* expected = nullptr;
    // The first provider wins. Ownership is released only after the exchange succeeded; a later
    // provider is destroyed on return.
    if (PROVIDER.compare_exchange_strong(expected, provider.get(), std::memory_order_acq_rel))
        provider.release();
}

Provider* installed_provider() {
    // Acquire pairs with the exchange above, so a caller that sees the pointer also sees the
    // finished object.
    return PROVIDER.load(std::memory_order_acquire);
}

bool windows_name_ok(std::string_view name) {
    std::string trimmed = harbex_desktop::text::trim(name);
    // The limit counts bytes of the trimmed name, so 86 three-byte characters, 258 bytes, are
    // refused.
    if (trimmed.empty() || trimmed.size() > 255)
        return false;
    if (trimmed == "." || trimmed == "..")
        return false;
    if (trimmed.back() == '.' || trimmed.back() == ' ')
        return false;
    for (char c : trimmed) {
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// Matches by wording: a message with neither phrase counts as a different failure.
bool delete_already_gone(std::string_view text) {
    return text.find("资源不存在") != std::string_view::npos ||
           text.find("已删除") != std::string_view::npos;
}

}  // namespace harbex_sync_root
