/*
 * Stores and reads back the tenant id; both directions apply the same digit rule, so a damaged
 * record reads as no tenant and never reaches the release query.
 */
#include "update/tenant.hpp"

#include <filesystem>
#include <system_error>

#include "core/device.hpp"
#include "core/files.hpp"
#include "core/text.hpp"

namespace harbex_desktop::update {
namespace {

constexpr std::string_view kFileName = "update-tenant";

bool acceptable_id(std::string_view id) {
    if (id.empty() || id.size() > 18)
        return false;
    for (char c : id) {
        if (!text::is_ascii_digit(c))
            return false;
    }
    return true;
}

}  // namespace

Status remember_tenant(std::string_view tenant_id) {
    std::string id = text::trim(tenant_id);
    auto folder = device::data_dir();
    if (id.empty()) {
        std::error_code ignored;
        // A record that does not exist is already the wanted result, so the error is dropped.
        std::filesystem::remove(folder / kFileName, ignored);
        return {};
    }
    // Checked before the disk is touched, so a refused id leaves the earlier record in place.
    if (!acceptable_id(id))
        return fail("组织信息无效");
    if (!files::create_dirs(folder) || !files::write(folder / kFileName, id))
        return fail("无法保存组织信息");
    return {};
}

std::string remembered_tenant() {
    auto content = files::read_utf8(device::data_dir() / kFileName);
    if (!content)
        return {};
    std::string id = text::trim(*content);
    return acceptable_id(id) ? id : std::string{};
}

}  // namespace harbex_desktop::update
