/*
 * Maps a local folder that explorer uploads into onto a sub-folder path of the drive, and loads
 * and saves the explorer-shell settings file. Both the root and the target go through the same
 * cleaning first, so quotes, file URLs and trailing separators do not affect the comparison. What
 * follows the root is then split and rejoined with "/"; a target that is not below the root falls
 * back to the personal root.
 */
#include "core/drive_namespace.hpp"

#include "core/files.hpp"
#include "core/product.hpp"
#include "core/text.hpp"

namespace harbex_desktop::drive_namespace {
namespace {

constexpr std::string_view kSettingsFile = "explorer-shell.txt";

bool separator(char c) {
    return c == '/' || c == '\\';
}

std::string drop_trailing_separators(std::string s) {
    while (!s.empty() && separator(s.back()))
        s.pop_back();
    return s;
}

std::string strip_quotes(std::string_view s) {
    while (!s.empty() && s.front() == '"')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == '"')
        s.remove_suffix(1);
    return std::string(s);
}

std::string clean(std::string_view text) {
    return drop_trailing_separators(text::trim(filesystem_path(text)));
}

}  // namespace

std::string filesystem_path(std::string_view input) {
    const std::string plain = text::trim(strip_quotes(text::trim(input)));
    std::string_view url_path;
    bool is_url = true;
    if (plain.starts_with("file:///"))
        url_path = std::string_view(plain).substr(8);
    else if (plain.starts_with("file://"))
        url_path = std::string_view(plain).substr(7);
    else
        is_url = false;
    if (is_url) {
        // The query and fragment go before decoding, so an encoded "#" in a folder name survives:
        // "C:/a%23b?x" becomes "C:/a%23b", then "C:\a#b".
        url_path = url_path.substr(0, url_path.find_first_of("?#"));
        while (!url_path.empty() && separator(url_path.back()))
            url_path.remove_suffix(1);
        std::string decoded = text::lossy_utf8(text::percent_decode(url_path));
        if (decoded.size() >= 2 && decoded[1] == ':') {
            for (char& c : decoded)
                if (c == '/')
                    c = '\\';
            return drop_trailing_separators(text::trim(decoded));
        }
    }
    std::string_view rest = plain;
    if (rest.starts_with("\\\\?\\"))
        rest.remove_prefix(4);
    return drop_trailing_separators(text::trim(rest));
}

UploadTarget personal_root() {
    return {"0", "我的文件", ""};
}

std::vector<std::string> relative_parts(std::string_view text) {
    std::vector<std::string> parts;
    std::string piece;
    for (char c : text) {
        if (separator(c)) {
            if (!piece.empty())
                parts.push_back(std::move(piece));
            // A moved-from string has no guaranteed content, so it is cleared before the next
            // piece.
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty())
        parts.push_back(std::move(piece));
    return parts;
}

UploadTarget upload_target(std::string_view root_text, std::string_view target_text) {
    const std::string root = clean(root_text);
    const std::string target = clean(target_text);
    if (root.empty() || target.empty() || text::ascii_iequal(root, target))
        return personal_root();
    // The size test comes first so that target[root.size()] is in range. The separator test keeps
    // siblings out: with root "C:\Sync", "C:\Sync2\a" matches as a prefix, but the next character
    // is "2".
    if (target.size() <= root.size() || !text::ascii_iequal(target.substr(0, root.size()), root) ||
        !separator(target[root.size()]))
        return personal_root();
    std::string_view rest = std::string_view(target).substr(root.size());
    while (!rest.empty() && separator(rest.front()))
        rest.remove_prefix(1);
    auto parts = relative_parts(rest);
    if (parts.empty())
        return personal_root();
    UploadTarget out = personal_root();
    for (std::size_t i = 0; i < parts.size(); ++i)
        out.relative += (i ? "/" : "") + parts[i];
    return out;
}

harbex_explorer_ipc::ExplorerShell explorer_shell() {
    // A missing, unreadable or non-UTF-8 file yields the default-constructed settings.
    auto content = files::read_utf8(product::state_dir() / kSettingsFile);
    if (!content)
        return {};
    return harbex_explorer_ipc::parse_explorer_shell(*content);
}

Status save_explorer_shell(bool sidebar, bool drives, bool menu) {
    const auto folder = product::state_dir();
    // files::write opens its temporary file in this folder, so the folder has to exist first.
    if (auto made = files::create_dirs(folder); !made)
        return fail(text::format("无法保存资源管理器设置：{}", made.error()));
    auto written = files::write(folder / kSettingsFile,
                                harbex_explorer_ipc::format_explorer_shell(sidebar, drives, menu));
    if (!written)
        return fail(text::format("无法保存资源管理器设置：{}", written.error()));
    return {};
}

}  // namespace harbex_desktop::drive_namespace
