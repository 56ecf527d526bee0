#include "tools/web_assets.hpp"

#include <algorithm>
#include <string>

namespace harbex_desktop::web_assets {

std::optional<Asset> find(std::string_view path) {
    std::string key;
    if (!path.starts_with('/')) {
        key.reserve(path.size() + 1);
        key.push_back('/');
        key.append(path);
        path = key;
    }
    const auto table = all();
    const auto it = std::lower_bound(table.begin(), table.end(), path,
                                     [](const Asset& a, std::string_view p) { return a.path < p; });
    if (it == table.end() || it->path != path)
        return std::nullopt;
    return *it;
}

bool embedded() {
    return !all().empty();
}

}  // namespace harbex_desktop::web_assets
