#pragma once
// The tenant whose releases the check asks for: one line of digits in <data folder>/update-tenant,
// handed over by the page and kept across restarts and sign-outs.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace harbex_desktop::update {

// Trimmed: empty removes the record (always succeeds); 1 to 18 ASCII digits are stored without a
// line end ("无法保存组织信息" when that fails); anything else is "组织信息无效" and changes
// nothing.
Status remember_tenant(std::string_view tenant_id);

// The stored id, trimmed, when it is 1 to 18 ASCII digits; otherwise the empty text.
std::string remembered_tenant();

}  // namespace harbex_desktop::update
