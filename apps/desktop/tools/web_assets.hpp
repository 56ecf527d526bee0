#pragma once
// The web client's build output compiled into the shell: each file brotli-compressed, plus the
// script hashes. The window is served from the resource folder through the gateway; this copy
// is what the gateway can fall back to when there is none.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace harbex_desktop::web_assets {

struct Asset {
    std::string_view path;          // "/index.html", "/assets/index-….js"
    std::string_view brotli;        // the file as one brotli stream (RFC 7932)
    std::string_view content_type;  // by extension, e.g. "text/javascript; charset=utf-8"
    std::size_t identity_size;      // the file's size before compression
};

// The entry stored under `path` ("/" is added in front when missing); nothing otherwise.
std::optional<Asset> find(std::string_view path);

// Where that entry stands in all().
std::optional<std::size_t> index_of(std::string_view path);

// Every entry, sorted by path; empty when the shell was built without a web build.
std::span<const Asset> all();

// "'sha256-…'" for each script file of the build.
std::span<const std::string_view> script_hashes();

// Whether the shell carries a web build at all.
bool embedded();

// The build folder the table was made from (empty when none).
std::string_view source_dir();

}  // namespace harbex_desktop::web_assets
