#pragma once
// Building the embedded copy of the web client's build output: every file compressed as one
// brotli stream, the SHA-256 script hashes, and the C++ source that carries both into the shell.
// Used by the build-time generator (harbex-embed-web) and by its tests.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace harbex_desktop::web_embed {

struct EmbeddedFile {
    std::string key;           // "/" + the path inside the build folder, "/" separated
    std::string content_type;  // chosen by the file's extension
    std::string brotli;        // the file's bytes as one brotli stream
    std::size_t plain_size = 0;
};

struct EmbeddedBuild {
    std::vector<EmbeddedFile> files;            // sorted by key
    std::vector<std::string> script_hashes;     // one per .js file, in key order
    std::vector<std::filesystem::path> inputs;  // every file and folder read, for the depfile
};

// Quality 11, the default window: built once, served many times.
Result<std::string> brotli_compress(std::string_view plain);

// "'sha256-" + standard Base64 of the digest + "'" (53 characters).
std::string script_hash(std::string_view plain);

std::string_view content_type_for(std::string_view key);

// Every regular file below `dist`; a folder without index.html gives an empty build.
Result<EmbeddedBuild> embed_folder(const std::filesystem::path& dist);

// The C++ source defining the asset table of tools/web_assets.hpp.
std::string render_source(const EmbeddedBuild& build, std::string_view source_dir);

// A Makefile-style dependency line naming every input, for Ninja's depfile.
std::string render_depfile(const std::filesystem::path& output, const EmbeddedBuild& build);

}  // namespace harbex_desktop::web_embed
