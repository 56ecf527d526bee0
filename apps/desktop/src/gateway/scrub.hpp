#pragma once
// Keeping the session tokens out of the page: compressed reply bodies are decoded first, then
// "access_token" and "refresh_token" are removed from JSON at every depth. Every other value
// is written back as the service wrote it (numbers keep their digits), keys ascending.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace harbex_desktop::proxy {

inline constexpr std::size_t kDecodedLimit = 64u * 1024 * 1024;

// The body with its content codings undone, last applied first: gzip (x-gzip), deflate (zlib
// or raw), br, identity. Fails with "读取响应失败" for a coding it does not know or a corrupt
// body, "响应过大" past `limit` decoded bytes.
Result<std::string> decode_content(std::string_view body, std::string_view encoding,
                                   std::size_t limit = kDecodedLimit);

// The scrubbed document written compactly, or nothing when the bytes are not one JSON
// document. Fails with "读取响应失败" for a document nested too deep to check.
Result<std::optional<std::string>> scrub_json(std::string_view bytes);

}  // namespace harbex_desktop::proxy
