/*
 * Turns a URL path into the bytes of a file below one folder, and builds the HTTP/1 head that goes
 * before them. The path is first cleaned as text, piece by piece. The name that results is looked
 * up under the root, and reading checks once more, on resolved paths, that the file lies inside
 * it. A refused, absent or unreadable file gives the same 404 reply. The head is built separately
 * from the finished reply, whose body is shared and immutable.
 */
#include "gateway/web_files.hpp"

#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "core/text.hpp"
#include "gateway/reply_head.hpp"

namespace harbex_desktop::proxy {
namespace {

namespace fs = std::filesystem;

// An empty piece must go too: for "harbex//etc/x" the rest is "/etc/x", and joining an absolute
// path to the root would replace the root.
bool refused_piece(std::string_view piece) {
    if (piece.empty() || piece == "..")
        return true;
    if (piece.find('\0') != std::string_view::npos)  // a NUL as written
        return true;
    if (piece.find('%') == std::string_view::npos)
        return false;  // nothing hidden: the pieces of a real build's names end here
    // Decoded for the check only; the name looked up keeps its escapes. "%2e%2e" is refused as
    // "..", and "a%2Fb" for its hidden separator.
    std::string decoded = text::percent_decode(piece);
    // The length 3 is needed: without it the view would end at the NUL and not search for it.
    return decoded == ".." ||
           decoded.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos;
}

// A "." piece names the folder it stands in, as a browser reads it.
bool current_folder(std::string_view piece) {
    return piece == "." ||
           (piece.find('%') != std::string_view::npos && text::percent_decode(piece) == ".");
}

// Whether `inner` lies inside `outer` (both canonical), comparing whole components.
bool inside(const fs::path& outer, const fs::path& inner) {
    // By components, "/srv/web-old/x" is outside "/srv/web", though a comparison of the strings
    // would accept it.
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *o != *i)
            return false;
    }
    return true;
}

}  // namespace

FolderWebFiles::FolderWebFiles(fs::path root) : root_(std::move(root)) {}

bool FolderWebFiles::exists(const std::string& relative) const {
    std::error_code ec;
    return fs::is_regular_file(root_ / relative, ec);
}

// Null means failure; an empty file gives an empty, non-null string. Both paths are made
// canonical, so a link below the root that leads out of it is refused here, even if `exists` said
// yes.
WebBytes FolderWebFiles::read(const std::string& relative) const {
    std::error_code ec;
    fs::path file = root_ / relative;
    fs::path real_root = fs::canonical(root_, ec);
    if (ec)
        return nullptr;
    fs::path real_file = fs::canonical(file, ec);
    if (ec || !inside(real_root, real_file))
        return nullptr;
    std::ifstream in(real_file, std::ios::binary);
    if (!in)
        return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return nullptr;
    return std::make_shared<const std::string>(std::move(bytes));
}

// "/harbex/./assets/app.js" gives "assets/app.js"; "/harbex" and "/" give "index.html".
std::optional<std::string> relative_name(std::string_view path) {
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    if (path.starts_with("harbex/")) {
        path.remove_prefix(7);
    } else if (path == "harbex") {
        path = {};
    }
    if (path.empty())
        return std::string("index.html");
    std::string kept;
    std::size_t start = 0;
    // Runs one past the last character so that the final piece, which has no separator after it,
    // is handled too; `substr` cuts the extra length there.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            const std::string_view piece = path.substr(start, i - start);
            // Each piece keeps the separator written after it.
            const std::string_view with_separator = path.substr(start, i + 1 - start);
            start = i + 1;
            if (current_folder(piece))
                continue;
            if (refused_piece(piece))
                return std::nullopt;
            kept += with_separator;
        }
    }
    if (kept.empty())
        return std::string("index.html");
    // A "." last ("a/.") leaves the folder's own separator last: a folder is no web file, as
    // "a/" is none.
    if (kept.back() == '/' || kept.back() == '\\')
        return std::nullopt;
    return kept;
}

std::string_view content_type(std::string_view file_name) {
    // The extension as std::filesystem names it, without building a path on every request: a
    // leading dot (".hidden") starts no extension.
    if (auto slash = file_name.rfind('/'); slash != std::string_view::npos)
        file_name.remove_prefix(slash + 1);
    // The last dot decides: "app.js.map" has the extension "map". The comparison is
    // case-sensitive.
    const auto dot = file_name.rfind('.');
    const std::string_view ext =
        dot == std::string_view::npos || dot == 0 ? std::string_view() : file_name.substr(dot + 1);
    if (ext == "js" || ext == "mjs")
        return "text/javascript; charset=utf-8";
    if (ext == "css")
        return "text/css; charset=utf-8";
    if (ext == "html")
        return "text/html; charset=utf-8";
    if (ext == "json" || ext == "map")
        return "application/json";
    if (ext == "svg")
        return "image/svg+xml";
    if (ext == "png")
        return "image/png";
    if (ext == "ico")
        return "image/x-icon";
    if (ext == "wasm")
        return "application/wasm";
    if (ext == "woff2")
        return "font/woff2";
    return "application/octet-stream";
}

// `reply.body` must not be null, as its size becomes the content length; the body itself is not
// appended.
std::string web_file_head(unsigned version, const WebFileReply& reply, bool keep_alive) {
    std::string head;
    head.reserve(192);
    append_status_line(head, version, reply.status);
    head += "Content-Type: ";
    head += reply.content_type;
    head += "\r\nContent-Security-Policy: ";
    head += reply.policy;
    head += "\r\n";
    if (reply.policy == kOwnFramesPolicy) {
        head += "X-Frame-Options: ";
        head += kOwnFramesOption;
        head += "\r\n";
    }
    append_head_end(head, version, keep_alive, reply.body->size());
    return head;
}

WebFileReply serve_web_file(const WebFiles& files, std::string_view path) {
    static const WebBytes kMissingText = std::make_shared<const std::string>("页面不存在");
    const WebFileReply missing{404, kPlainText, kMissingText};
    auto relative = relative_name(path);
    if (!relative)
        return missing;
    std::string served = std::move(*relative);
    if (!files.exists(served)) {
        // A missing name without a dot, such as "settings/profile", is taken for a page of the app
        // and gets index.html. A dot anywhere, as in "assets/old.js", means 404, so a script
        // request never receives HTML.
        if (served.find('.') != std::string::npos || !files.exists("index.html"))
            return missing;
        served = "index.html";
    }
    auto bytes = files.read(served);
    if (!bytes)
        return missing;
    // The type follows the file served, so a fallback page is sent as HTML.
    return WebFileReply{200, content_type(served), std::move(bytes)};
}

}  // namespace harbex_desktop::proxy
