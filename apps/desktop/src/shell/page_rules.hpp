#pragma once
// The content rules every load of the window passes, in every frame, before its request leaves.
//
// Cookies are kept per host, not per port: whatever the window holds for 127.0.0.1 it would send
// to every port of it, and any program can listen on one. So nothing shown in the window loads
// from a loopback address but the shell's own two listeners, no request but theirs carries a
// cookie, and the top frame shows the app alone. The service's own origins stay reachable (the
// service may run on this machine, as in development), without cookies.

#include <string>
#include <string_view>
#include <vector>

namespace harbex_desktop::window {

// `service_origins`: "scheme://host[:port]" texts, such as the API origin; others are left out.
// Answers a WebKit content-blocker rule list (JSON).
std::string page_rules(const std::vector<std::string>& service_origins);

// The text with every character a content rule's pattern reads as an operator escaped.
std::string rule_literal(std::string_view text);

}  // namespace harbex_desktop::window
