#pragma once
// Inside the sync drive: the one refresh and retry on 401 that its authenticated calls share.

#include <functional>
#include <optional>
#include <string>

#include "sync/sync_drive.hpp"

namespace harbex_desktop::sync_drive {

using SendOnce = std::function<Result<RawReply>(const std::optional<std::string>& token)>;

// Sends with the access token stored now. On 401 the reply is dropped, the session is refreshed
// once under the vault's refresh lock (no token comparison first), and the request is sent once
// more with the token stored then; that reply, whatever its status, is the answer.
Result<RawReply> send_with_refresh(ShellState& state, const SendOnce& send_once);

}  // namespace harbex_desktop::sync_drive
