/*
 * Keeps the product name and the sync folder's location as small text files in one state folder.
 * The name passes the same check when saved and when loaded, so an unusable stored name gives way
 * to the default. The sync folder is the recorded one while it exists, else a folder in the home
 * directory named after the product.
 */
#include "core/product.hpp"

#include <array>
#include <cstdlib>

#include "core/device.hpp"
#include "core/files.hpp"
#include "core/identity.hpp"
#include "core/text.hpp"

namespace harbex_desktop::product {
namespace {

constexpr std::string_view kTooLong = "产品名需为 1 到 16 个字，且能作为文件夹名";

bool reserved_device_name(std::string_view stem) {
    std::string upper(stem);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    static constexpr std::array<std::string_view, 4> kPlain{"CON", "PRN", "AUX", "NUL"};
    for (auto n : kPlain) {
        if (upper == n)
            return true;
    }
    // COM1 to COM9 and LPT1 to LPT9; "COM0" and "COM10" are not matched.
    if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")))
        return upper[3] >= '1' && upper[3] <= '9';
    return false;
}

}  // namespace

std::filesystem::path state_dir() {
    if (const char* local = std::getenv("LOCALAPPDATA"))
        return std::filesystem::path(local) / "harbex";
    return device::data_dir();
}

std::optional<std::string> clean(std::string_view name) {
    std::string t = text::trim(name);
    std::size_t count = text::scalar_count(t);
    // Counts characters, not bytes, and rules out empty text before back() is called below.
    if (count < 1 || count > 16)
        return std::nullopt;
    if (t.back() == ' ' || t.back() == '.' || t == "." || t == "..")
        return std::nullopt;
    for (char c : t) {
        // The cast keeps UTF-8 bytes above 0x7F from comparing as negative where char is signed,
        // which would refuse names such as the default one.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return std::nullopt;
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
            return std::nullopt;
    }
    // Only the part before the first dot counts, so "con.txt" is refused as well; without a dot
    // the whole name is tested.
    if (reserved_device_name(std::string_view(t).substr(0, t.find('.'))))
        return std::nullopt;
    return t;
}

std::string current() {
    auto stored = files::read_utf8(state_dir() / "product-name.txt");
    if (!stored)
        return std::string(identity::kDefaultProductName);
    auto name = clean(text::trim(*stored));
    return name ? *name : std::string(identity::kDefaultProductName);
}

Result<std::string> save(std::string_view name) {
    auto cleaned = clean(name);
    if (!cleaned)
        return fail(std::string(kTooLong));
    auto dir = state_dir();
    if (auto made = files::create_dirs(dir); !made)
        return fail(text::format("无法保存产品名：{}", made.error()));
    if (auto written = files::write(dir / "product-name.txt", *cleaned); !written)
        return fail(text::format("无法保存产品名：{}", written.error()));
    // The trimmed form, as written to disk, which may differ from the text passed in.
    return *cleaned;
}

std::optional<std::filesystem::path> recorded_root() {
    auto stored = files::read_utf8(state_dir() / "sync-root.txt");
    if (!stored)
        return std::nullopt;
    // Trimmed first, as a trailing line break would otherwise hide the closing quote from the loop
    // below.
    std::string trimmed = text::trim(*stored);
    std::string_view v = trimmed;
    while (!v.empty() && v.front() == '"')
        v.remove_prefix(1);
    while (!v.empty() && v.back() == '"')
        v.remove_suffix(1);
    // Only quotes and spaces name no folder.
    if (text::trim(v).empty())
        return std::nullopt;
    return std::filesystem::path(v);
}

// Follows the current product name, so saving a new name changes this path.
std::filesystem::path desired_root() {
    return device::home_dir() / current();
}

std::filesystem::path sync_folder() {
    if (auto recorded = recorded_root()) {
        std::error_code ec;
        // With the error code, a failed check counts as "not a directory" instead of throwing.
        if (std::filesystem::is_directory(*recorded, ec))
            return *recorded;
    }
    return desired_root();
}

}  // namespace harbex_desktop::product
