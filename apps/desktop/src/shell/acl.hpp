#pragma once
// Which page may invoke which shell command. Checked by the dispatcher before a command is
// looked up or its arguments read: only the top frame of the window "main" on a page of the
// gateway's origin, outside the gateway's own API and file routes, is admitted.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace harbex_desktop::commands {

// Who sent a command: the window's label, the URL its top frame's document was loaded from
// (as the web view knows it, never as the page reports it) and whether the call came from the
// top frame (as the relay script in the calling frame's own world saw it).
struct Caller {
    std::string window;
    std::string frame_url;
    bool top_frame = false;
};

// An origin pattern such as "http://127.0.0.1:17321/*".
struct RemoteOrigin {
    std::string scheme;
    std::string host;
    std::uint16_t port = 0;
};

Result<RemoteOrigin> parse_remote_pattern(std::string_view pattern);

// Whether the URL parses to exactly this origin (scheme, IPv4 host, port; no user info).
bool same_origin(const RemoteOrigin& origin, std::string_view url);

// Whether the URL parses to the origin with a path that the gateway answers with the web
// client's page (proxy::is_page_path, read as the gateway reads it). Never a prefix match on
// the text.
bool admitted_page(const RemoteOrigin& origin, std::string_view url);

class Acl {
  public:
    Acl() = default;
    Acl(std::vector<std::string> windows, std::vector<RemoteOrigin> origins,
        std::set<std::string, std::less<>> granted)
        : windows_(std::move(windows)),
          origins_(std::move(origins)),
          granted_(std::move(granted)) {}

    bool admits(const Caller& caller) const;
    bool grants(std::string_view command) const { return granted_.contains(command); }

  private:
    std::vector<std::string> windows_;
    std::vector<RemoteOrigin> origins_;
    std::set<std::string, std::less<>> granted_;
};

}  // namespace harbex_desktop::commands
