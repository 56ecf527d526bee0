#pragma once
// The release manifest and what the running build makes of it: decoding, version order, the
// choice of this platform's installer and the checks on its address and digest. Pure: no I/O.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace harbex_desktop::update {

struct ManifestAsset {
    std::string platform;
    std::string url;
    std::string sha256;
};

struct Manifest {
    std::string version;
    std::uint64_t build = 0;
    std::string notes;
    bool force = false;
    std::vector<ManifestAsset> assets;
};

// The release the check chose: trimmed version, build, trimmed notes (at most 500 scalar
// values), force flag, and the installer's trimmed address and digest (letter case kept).
struct Chosen {
    std::string version;
    std::uint64_t build = 0;
    std::string notes;
    bool force = false;
    std::string url;
    std::string sha256;
};

// An object supplies fields by key (unknown keys ignored), an array by position (missing
// trailing entries default, surplus entries fail). Types are strict: null is not a text and
// `build` takes only a non-negative integer. Anything else fails.
std::optional<Manifest> decode_manifest(const nlohmann::json& value);

// (major, minor, patch) of "[v]N[.N[.N]][-suffix|+suffix]"; parts after the third are ignored.
using VersionTuple = std::array<std::uint64_t, 3>;
std::optional<VersionTuple> version_tuple(std::string_view text);

// Whether (version, build) of the release comes strictly after the running one.
bool is_newer(const VersionTuple& release, std::uint64_t release_build, const VersionTuple& running,
              std::uint64_t running_build);

// The installer address checks: 1 to 2048 bytes after trimming, no white space, an absolute
// http or https URL with a host.
bool acceptable_installer_url(std::string_view url);

// 64 ASCII hexadecimal digits after trimming, either letter case.
bool acceptable_digest(std::string_view digest);

// Steps from the parsed reply to the outcome: an envelope's failure, no update, or the chosen
// installer. `platform_word` selects the asset.
Result<std::optional<Chosen>> interpret(std::string_view current_version,
                                        std::uint64_t current_build, std::string_view platform_word,
                                        const nlohmann::json& reply);

}  // namespace harbex_desktop::update
