#include "tools/embed_assets.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

namespace harbex_desktop::web_embed {
namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool is_text(std::string_view key) {
    for (auto ext : {".html", ".js", ".css", ".map", ".json", ".svg", ".txt", ".mjs"}) {
        if (ends_with(key, ext))
            return true;
    }
    return false;
}

Result<std::string> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("无法读取网页文件：" + path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return fail("无法读取网页文件：" + path.string());
    return bytes;
}

Result<std::string> compress(std::string_view plain, bool text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    if (size == 0)
        size = plain.size() + 1024;  // only for inputs too large to bound
    std::string out(size, '\0');
    const auto mode = text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC;
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, plain.size(),
                               reinterpret_cast<const uint8_t*>(plain.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        return fail("brotli 压缩失败");
    }
    out.resize(size);
    return out;
}

// A C++ string literal for any bytes: three-digit octal escapes never run into what follows.
void append_literal(std::string& out, std::string_view bytes) {
    constexpr std::size_t kLine = 96;
    out += '"';
    std::size_t column = 0;
    for (unsigned char c : bytes) {
        if (column >= kLine) {
            out += "\"\n    \"";
            column = 0;
        }
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '/' || c == '-' ||
                           c == '_' || c == ',' || c == ';' || c == '=' || c == '+';
        if (plain) {
            out += static_cast<char>(c);
            column += 1;
        } else {
            const char digits[] = {'\\', static_cast<char>('0' + ((c >> 6) & 7)),
                                   static_cast<char>('0' + ((c >> 3) & 7)),
                                   static_cast<char>('0' + (c & 7))};
            out.append(digits, sizeof digits);
            column += 4;
        }
    }
    out += '"';
}

std::string depfile_escape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

}  // namespace

Result<std::string> brotli_compress(std::string_view plain) {
    return compress(plain, false);
}

std::string script_hash(std::string_view plain) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), digest);
    unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int n = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(n)) +
           "'";
}

std::string_view content_type_for(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".map", "application/json"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
    };
    for (const auto& [ext, type] : kTypes) {
        if (ends_with(key, ext))
            return type;
    }
    return "application/octet-stream";
}

Result<EmbeddedBuild> embed_folder(const fs::path& dist) {
    EmbeddedBuild build;
    std::error_code ec;
    build.inputs.push_back(dist / "index.html");
    if (!fs::is_regular_file(dist / "index.html", ec))
        return build;

    std::vector<std::pair<std::string, fs::path>> found;
    build.inputs.push_back(dist);
    for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->is_directory(ec)) {
            build.inputs.push_back(it->path());
        } else if (it->is_regular_file(ec)) {
            const auto relative = it->path().lexically_relative(dist).generic_string();
            found.emplace_back("/" + relative, it->path());
        }
    }
    if (ec)
        return fail("无法列出网页文件：" + ec.message());
    std::sort(found.begin(), found.end());

    build.files.resize(found.size());
    std::vector<std::string> errors(found.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < found.size(); i = next++) {
            const auto& [key, path] = found[i];
            auto plain = read_all(path);
            if (!plain) {
                errors[i] = plain.error();
                continue;
            }
            auto packed = compress(*plain, is_text(key));
            if (!packed) {
                errors[i] = packed.error();
                continue;
            }
            build.files[i] = EmbeddedFile{key, std::string(content_type_for(key)),
                                          std::move(*packed), plain->size()};
        }
    };
    // Quality 11 is slow; the files are independent.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::jthread> pool;
    for (unsigned w = 1; w < workers; ++w)
        pool.emplace_back(work);
    work();
    pool.clear();
    for (const auto& error : errors) {
        if (!error.empty())
            return fail(error);
    }

    for (const auto& [key, path] : found) {
        build.inputs.push_back(path);
        if (ends_with(key, ".js")) {
            auto plain = read_all(path);
            if (!plain)
                return fail(plain.error());
            build.script_hashes.push_back(script_hash(*plain));
        }
    }
    return build;
}

std::string render_source(const EmbeddedBuild& build, std::string_view source_dir) {
    std::string out;
    out += "// Generated by harbex-embed-web from the web client's build output. Do not edit.\n";
    out += "#include <string_view>\n\n#include \"tools/web_assets.hpp\"\n\n";
    out += "namespace harbex_desktop::web_assets {\nnamespace {\n\n";
    for (std::size_t i = 0; i < build.files.size(); ++i) {
        out += "constexpr char kData" + std::to_string(i) + "[] =\n    ";
        append_literal(out, build.files[i].brotli);
        out += ";\n";
    }
    out += "\nconstexpr Asset kAssets[] = {\n";
    for (std::size_t i = 0; i < build.files.size(); ++i) {
        const auto& f = build.files[i];
        out += "    {";
        append_literal(out, f.key);
        out += ", std::string_view(kData" + std::to_string(i) + ", sizeof kData" +
               std::to_string(i) + " - 1), ";
        append_literal(out, f.content_type);
        out += ", " + std::to_string(f.plain_size) + "u},\n";
    }
    if (build.files.empty())
        out += "    {\"\", \"\", \"\", 0u},\n";
    out += "};\n\nconstexpr std::string_view kScriptHashes[] = {\n";
    for (const auto& hash : build.script_hashes) {
        out += "    ";
        append_literal(out, hash);
        out += ",\n";
    }
    if (build.script_hashes.empty())
        out += "    \"\",\n";
    out += "};\n\n}  // namespace\n\n";
    out += "std::span<const Asset> all() { return std::span<const Asset>(kAssets)";
    out += build.files.empty() ? ".first(0); }\n" : "; }\n";
    out += "std::span<const std::string_view> script_hashes() {\n";
    out += "    return std::span<const std::string_view>(kScriptHashes)";
    out += build.script_hashes.empty() ? ".first(0);\n}\n" : ";\n}\n";
    out += "std::string_view source_dir() { return ";
    append_literal(out, build.files.empty() ? std::string_view() : source_dir);
    out += "; }\n\n}  // namespace harbex_desktop::web_assets\n";
    return out;
}

std::string render_depfile(const fs::path& output, const EmbeddedBuild& build) {
    std::string out = depfile_escape(output.string()) + ":";
    for (const auto& input : build.inputs)
        out += " \\\n  " + depfile_escape(input.string());
    out += "\n";
    return out;
}

}  // namespace harbex_desktop::web_embed
