#include "core/files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/text.hpp"

namespace harbex_desktop::files {

std::optional<std::string> read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

std::optional<std::string> read_utf8(const std::filesystem::path& path) {
    auto content = read(path);
    if (!content || !text::valid_utf8(*content)) return std::nullopt;
    return content;
}

Status write(const std::filesystem::path& path, std::string_view content) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return fail(errno_text(errno ? errno : EIO));
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) return fail(errno_text(errno ? errno : EIO));
    return {};
}

Status create_dirs(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return fail(ec.message());
    return {};
}

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace harbex_desktop::files
