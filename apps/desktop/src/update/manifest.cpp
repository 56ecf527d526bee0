/*
 * Turns a release reply into an installer to fetch, "no update", or an error text. interpret
 * drives it: it checks the envelope, decodes the manifest, compares versions, and only then looks
 * for this platform's asset and checks its address and digest. Decoding rests on the read_field
 * overloads, one per field type, which read_record applies to the fields in order. A version that
 * is missing or cannot be parsed means no update, whereas a wrongly typed field or a bad asset is
 * an error.
 */
#include "update/manifest.hpp"

#include <limits>

#include "core/text.hpp"
#include "update/names.hpp"
#include "update/web_url.hpp"

namespace harbex_desktop::update {
namespace {

using nlohmann::json;
using value_t = json::value_t;

constexpr std::string_view kCannotCheck = "暂时无法检查更新";
constexpr std::string_view kUnreadable = "更新信息无法读取";
constexpr std::size_t kNotesLimit = 500;
constexpr std::size_t kUrlLimit = 2048;

bool read_field(const json& v, std::string& out) {
    if (!v.is_string())
        return false;
    out = v.get<std::string>();
    return true;
}

bool read_field(const json& v, bool& out) {
    if (!v.is_boolean())
        return false;
    out = v.get<bool>();
    return true;
}

// A fractional type is refused even when its value is whole, so 3.0 fails where 3 passes.
bool read_field(const json& v, std::uint64_t& out) {
    if (v.type() == value_t::number_unsigned) {
        out = v.get<std::uint64_t>();
        return true;
    }
    // The parser reads "-0" as a signed zero: still a non-negative integer.
    if (v.type() == value_t::number_integer && v.get<std::int64_t>() >= 0) {
        out = static_cast<std::uint64_t>(v.get<std::int64_t>());
        return true;
    }
    return false;
}

// Declared ahead because the list overload below calls it, while its definition needs read_record,
// which comes later.
bool read_field(const json& v, ManifestAsset& out);

bool read_field(const json& v, std::vector<ManifestAsset>& out) {
    if (!v.is_array())
        return false;
    out.clear();
    for (const auto& entry : v) {
        ManifestAsset asset;
        // One malformed entry fails the whole list, even when it belongs to another platform.
        if (!read_field(entry, asset))
            return false;
        out.push_back(std::move(asset));
    }
    return true;
}

// Reads a record whose fields are listed in declaration order, from an object by key or from an
// array by position.
template <class... Fields>
bool read_record(const json& v, const std::array<std::string_view, sizeof...(Fields)>& keys,
                 Fields&... fields) {
    // The comma fold runs left to right, so this shared counter pairs each field with its own key
    // or position. After the first mismatch `ok` stays false and the remaining fields are left
    // alone.
    std::size_t index = 0;
    bool ok = true;
    if (v.is_object()) {
        auto one = [&](auto& field) {
            auto it = v.find(std::string(keys[index++]));
            // A missing key is no error and keeps the field's default; a key that is present with
            // null does fail.
            if (ok && it != v.end())
                ok = read_field(*it, field);
        };
        (one(fields), ...);
        return ok;
    }
    if (v.is_array()) {
        if (v.size() > sizeof...(Fields))
            return false;
        auto one = [&](auto& field) {
            if (ok && index < v.size())
                ok = read_field(v[index], field);
            ++index;
        };
        (one(fields), ...);
        return ok;
    }
    return false;
}

bool read_field(const json& v, ManifestAsset& out) {
    return read_record(v, {"platform", "url", "sha256"}, out.platform, out.url, out.sha256);
}

bool all_digits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s) {
        if (!text::is_ascii_digit(c))
            return false;
    }
    return true;
}

std::optional<std::uint64_t> parse_u64(std::string_view s) {
    if (!all_digits(s))
        return std::nullopt;
    std::uint64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    for (char c : s) {
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. With value 1844674407370955161, digit 5 reaches
        // exactly the 64-bit maximum and passes, while digit 6 lowers the bound to
        // 1844674407370955160 and is refused.
        if (value > (kMax - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The envelope's code as a signed 64-bit integer; anything that is not one counts as 0.
std::int64_t envelope_code(const json& reply) {
    if (!reply.is_object())
        return 0;
    auto it = reply.find("code");
    if (it == reply.end())
        return 0;
    if (it->type() == value_t::number_integer)
        return it->get<std::int64_t>();
    // Without the range check, a code above the signed maximum would turn negative in the cast and
    // count as a failure.
    if (it->type() == value_t::number_unsigned &&
        it->get<std::uint64_t>() <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(it->get<std::uint64_t>());
    return 0;
}

}  // namespace

std::optional<Manifest> decode_manifest(const json& value) {
    Manifest m;
    if (!read_record(value, {"version", "build", "notes", "force", "assets"}, m.version, m.build,
                     m.notes, m.force, m.assets))
        return std::nullopt;
    return m;
}

std::optional<VersionTuple> version_tuple(std::string_view raw) {
    std::string trimmed = text::trim(raw);
    std::string_view s = trimmed;
    if (s.empty())
        return std::nullopt;
    if (s.front() == 'v' || s.front() == 'V')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    // Cutting the suffix before splitting keeps its dots out of the parts: "v1.4-beta.2" becomes
    // "1.4" and then (1, 4, 0).
    s = s.substr(0, s.find_first_of("-+"));
    if (s.empty())
        return std::nullopt;
    VersionTuple out{0, 0, 0};
    std::size_t start = 0;
    // Parts that are absent stay 0, but an empty one fails in parse_u64, so "1." and "1..2" are
    // refused. A fourth part is never parsed, so "1.2.3.x" is accepted.
    for (std::size_t part = 0; part < 3; ++part) {
        std::size_t dot = s.find('.', start);
        auto value = parse_u64(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (!value)
            return std::nullopt;
        out[part] = *value;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return out;
}

bool is_newer(const VersionTuple& release, std::uint64_t release_build, const VersionTuple& running,
              std::uint64_t running_build) {
    // Arrays compare element by element as numbers, so 1.10.0 follows 1.9.0, and the build decides
    // only between equal versions. Equal on all four is not newer.
    auto a = std::array{release[0], release[1], release[2], release_build};
    auto b = std::array{running[0], running[1], running[2], running_build};
    return a > b;
}

bool acceptable_installer_url(std::string_view raw) {
    std::string url = text::trim(raw);
    if (url.empty() || url.size() > kUrlLimit || text::contains_space(url))
        return false;
    auto parsed = parse_web_url(url);
    return parsed && !parsed->host.empty() &&
           (parsed->scheme == "http" || parsed->scheme == "https");
}

bool acceptable_digest(std::string_view raw) {
    std::string digest = text::trim(raw);
    if (digest.size() != 64)
        return false;
    for (char c : digest) {
        if (!is_hex_digit(c))
            return false;
    }
    return true;
}

Result<std::optional<Chosen>> interpret(std::string_view current_version,
                                        std::uint64_t current_build, std::string_view platform_word,
                                        const json& reply) {
    // A nonzero code can only come from an object, so the lookup by key below is valid.
    if (envelope_code(reply) != 0) {
        auto message = reply.find("message");
        if (message != reply.end() && message->is_string())
            return fail(message->get<std::string>());
        return fail(std::string(kCannotCheck));
    }
    // A reply without an object under "data" is read as the manifest itself. For
    // {"code":0,"data":null} that leaves every field at its default, and the empty version then
    // means no update.
    const json* body = &reply;
    if (reply.is_object()) {
        auto data = reply.find("data");
        if (data != reply.end() && data->is_object())
            body = &*data;
    }
    auto manifest = decode_manifest(*body);
    if (!manifest)
        return fail(std::string(kUnreadable));

    std::string version = text::trim(manifest->version);
    if (version.empty())
        return std::optional<Chosen>{};
    auto release = version_tuple(version);
    auto running = version_tuple(current_version);
    if (!release || !running)
        return std::optional<Chosen>{};
    if (!is_newer(*release, manifest->build, *running, current_build))
        return std::optional<Chosen>{};

    // Assets are examined only once the release is known to be newer, so a missing package for
    // this platform is no error while the application is up to date.
    const ManifestAsset* match = nullptr;
    for (const auto& asset : manifest->assets) {
        if (!text::ascii_iequal(text::trim(asset.platform), platform_word))
            continue;
        // Two entries for one platform leave no rule for choosing, so the check fails instead of
        // taking the first.
        if (match)
            return fail("更新信息里有重复的安装包");
        match = &asset;
    }
    if (!match)
        return fail("这个系统还没有可安装的更新包");
    if (!acceptable_installer_url(match->url))
        return fail("安装包地址无效");
    if (!acceptable_digest(match->sha256))
        return fail("安装包没有校验值，已停止");

    std::string notes = text::trim(manifest->notes);
    // Counted in scalar values rather than bytes, so the cut cannot split a multi-byte character.
    if (text::scalar_count(notes) > kNotesLimit)
        notes = text::first_scalars(notes, kNotesLimit);
    // The address and digest checks trimmed copies of their own, so both are trimmed again here to
    // hand on exactly the text that passed.
    return std::optional<Chosen>{Chosen{
        .version = std::move(version),
        .build = manifest->build,
        .notes = std::move(notes),
        .force = manifest->force,
        .url = text::trim(match->url),
        .sha256 = text::trim(match->sha256),
    }};
}

}  // namespace harbex_desktop::update
