#pragma once
// The release check: one GET of the service's release channel for this platform, build and
// tenant, read into the outcome the page and the installer download act on.
//
// Blocking (the shared HTTP client): call it on the shared runtime. It keeps no state; several
// checks may run at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/http_client.hpp"
#include "core/identity.hpp"
#include "core/result.hpp"
#include "core/state.hpp"
#include "update/manifest.hpp"

namespace harbex_desktop::update {

inline constexpr std::string_view kCurrentVersion = identity::kAppVersion;
inline constexpr std::uint64_t kCurrentBuild = identity::kAppBuild;
inline constexpr std::string_view kPlatformWord = identity::kCurrent.release_word;

// The largest release reply read; a longer one counts as unreadable.
inline constexpr std::size_t kReleaseReplyLimit = 1024 * 1024;

// The answer of `shell_check_update`. The installer's address and digest never leave the shell.
struct UpdateCheck {
    std::string current;  // "1.0.0（1）"
    std::string version;
    std::uint64_t build = 0;
    std::string notes;
    bool force = false;
    bool available = false;
};

// The running version and build as "{}（{}）".
std::string current_text();

// Keys in the order current, version, build, notes, force, available.
nlohmann::ordered_json to_json(const UpdateCheck& check);
UpdateCheck to_update_check(const std::optional<Chosen>& chosen);

// Every byte outside ASCII letters, digits, "-", "." and "_" as "%XX" (upper-case hex).
std::string query_escape(std::string_view text);

// "<origin>/harbex/api/v1/desktop/release?platform=..&version=..&build=..[&tenant_id=..]"
std::string release_query(std::string_view api_origin, std::string_view platform_word,
                          std::string_view version, std::uint64_t build, std::string_view tenant);

// The session's trimmed access token, when it has a non-empty one.
std::optional<std::string> bearer_token(const state::ShellState& state);

// A GET of `url` carrying the bearer token whenever the user is signed in; no other header.
http::Request authed(const state::ShellState& state, std::string url);

// The check: a failure text, no update, or the chosen release whose installer address and
// digest have passed their checks.
Result<std::optional<Chosen>> fetch_chosen(const state::ShellState& state);

// The body of `shell_check_update`.
Result<UpdateCheck> check(const state::ShellState& state);

}  // namespace harbex_desktop::update
