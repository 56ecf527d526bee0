#pragma once
// The autostart flag read from autostart.txt in the data folder. Nothing in this build writes
// it: starting with the session is offered on Windows only.

namespace harbex_desktop::autostart {

// Off only when the trimmed file says "false", "off" or "0"; on otherwise, also without a file.
bool enabled();

}  // namespace harbex_desktop::autostart
