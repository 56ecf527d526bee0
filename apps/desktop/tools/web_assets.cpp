/*
 * Looks up embedded files by binary search over the table from all(), which must be sorted by
 * path; find() builds on index_of().
 */
#include "tools/web_assets.hpp"

#include <algorithm>

namespace harbex_desktop::web_assets {

namespace {

// Whether the stored path `stored` ("/a.js") orders before "/" + `name` ("a.js"), without
// building the key on every lookup.
bool before(std::string_view stored, std::string_view name) {
    if (stored.empty())
        return true;
    if (stored.front() != '/')
        return stored.front() < '/';
    return stored.substr(1) < name;
}

}  // namespace

std::optional<std::size_t> index_of(std::string_view path) {
    // Drops one slash at most, so "a.js" and "/a.js" reach the same entry.
    if (path.starts_with('/'))
        path.remove_prefix(1);
    const auto table = all();
    const auto it =
        std::lower_bound(table.begin(), table.end(), path,
                         [](const Asset& a, std::string_view p) { return before(a.path, p); });
    // lower_bound gives the first entry not before the name: with "/a.js" and "/c.js" stored,
    // "b.js" lands on "/c.js" and is rejected here.
    if (it == table.end() || !it->path.starts_with('/') || it->path.substr(1) != path)
        return std::nullopt;
    return static_cast<std::size_t>(it - table.begin());
}

std::optional<Asset> find(std::string_view path) {
    auto index = index_of(path);
    if (!index)
        return std::nullopt;
    return all()[*index];
}

bool embedded() {
    return !all().empty();
}

}  // namespace harbex_desktop::web_assets
