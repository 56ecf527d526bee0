/*
 * Reads a web address into its parts and writes it back in one normal form. parse_web_url cleans
 * the text, then cuts it from the outside in: scheme, authority (user info, host, port), fragment,
 * query and path. Each part is normalised as it is stored, so serialize only joins them and
 * same_origin can compare plain strings. Hosts take one of three ways through parse_host:
 * bracketed IPv6, a name ending in a number, which must then be valid IPv4, or a domain. A part
 * that breaks the rules refuses the whole address.
 */
#include "update/web_url.hpp"

#include <arpa/inet.h>
#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/text.hpp"
#include "update/names.hpp"

namespace harbex_desktop::update {
namespace {

struct Special {
    std::string_view scheme;
    std::uint16_t port;
};

constexpr std::array<Special, 5> kSpecial{
    {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}}};

// Doubles as the test for supported schemes: parse_web_url refuses an address whose scheme has no
// entry here. The scheme must already be lower case.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const auto& s : kSpecial) {
        if (s.scheme == scheme)
            return s.port;
    }
    return std::nullopt;
}

// The percent-encode sets browsers use for each part of a special URL.
enum class Part { fragment, query, path, userinfo };

// "%" is not in any set, so escapes already in the text stay as they are: "%20" does not become
// "%2520".
bool needs_encoding(unsigned char c, Part part) {
    if (c < 0x20 || c > 0x7E)
        return true;
    if (c == ' ' || c == '"' || c == '<' || c == '>')
        return true;
    switch (part) {
        case Part::fragment:
            return c == '`';
        case Part::query:
            return c == '#' || c == '\'';
        case Part::path:
            return c == '`' || c == '#' || c == '?' || c == '{' || c == '}';
        case Part::userinfo:
            return c == '`' || c == '#' || c == '?' || c == '{' || c == '}' || c == '/' ||
                   c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' ||
                   c == ']' || c == '^' || c == '|';
    }
    return false;
}

std::string encode(std::string_view s, Part part) {
    // percent_encode asks which bytes to keep, hence the negation.
    return text::percent_encode(s, [part](unsigned char c) { return !needs_encoding(c, part); });
}

bool single_dot(std::string_view s) {
    return s == "." || text::ascii_iequal(s, "%2e");
}

// The escaped spellings count too; otherwise "/a/%2e%2e/b" would keep a segment that browsers
// resolve as a step up.
bool double_dot(std::string_view s) {
    return s == ".." || text::ascii_iequal(s, ".%2e") || text::ascii_iequal(s, "%2e.") ||
           text::ascii_iequal(s, "%2e%2e");
}

// Tested after percent-decoding, so an escaped delimiter is refused as well: "%2F" in a host
// arrives here as "/". "%" is in the list, which also refuses "%25".
bool forbidden_domain_char(unsigned char c) {
    if (c <= 0x20 || c == 0x7F)
        return true;
    static constexpr std::string_view kForbidden = "#%/:<>?@[\\]^|";
    return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// One part of an IPv4 address: decimal, 0x-hexadecimal or 0-led octal, as browsers read it.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && ascii_lower(s[1]) == 'x') {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    // A bare "0x" has lost its prefix and has no digits left; it counts as zero.
    if (s.empty())
        return 0;
    std::uint64_t value = 0;
    for (char c : s) {
        int digit;
        if (radix == 16 && is_hex_digit(c)) {
            digit = text::hex_digit_value(c);
        } else if (text::is_ascii_digit(c) && c - '0' < radix) {
            digit = c - '0';
        } else {
            return std::nullopt;
        }
        // Anything past 2^32 is refused later; stopping early keeps long digit runs harmless.
        if (value <= (1ULL << 40))
            value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    }
    return value;
}

// The result has at least one element, so callers may use back(): empty text gives one empty part,
// and "1.2." gives "1", "2" and "".
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

// Decides whether a host must be read as IPv4. One trailing dot is ignored, so "1.2.3.4." counts
// as well.
bool ends_in_number(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty()) {
        bool digits = true;
        for (char c : last)
            digits = digits && text::is_ascii_digit(c);
        // Plain digits are enough even when they are no valid number: "a.09" ends in a number, so
        // parse_ipv4 gets it and refuses it, instead of it passing as a domain.
        if (digits)
            return true;
    }
    return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = ipv4_number(part);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    // The last number fills all the bytes that the earlier ones leave. In "192.168.257" three
    // numbers give a limit of 2^16, so 257 covers two bytes and the address is 192.168.1.1. With
    // four numbers the limit is 256, with one it is 2^32.
    std::uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit)
        return std::nullopt;
    std::uint64_t address = numbers.back();
    // The first number lands in the top byte, shifted by 24, the next by 16, the third by 8.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    char out[16];
    std::snprintf(out, sizeof out, "%u.%u.%u.%u", static_cast<unsigned>(address >> 24),
                  static_cast<unsigned>((address >> 16) & 0xFF),
                  static_cast<unsigned>((address >> 8) & 0xFF),
                  static_cast<unsigned>(address & 0xFF));
    return std::string(out);
}

// "[...]" with the longest run of zero pieces compressed, as browsers write IPv6 hosts.
std::optional<std::string> parse_ipv6(std::string_view inside) {
    std::string text_copy(inside);
    unsigned char bytes[16];
    if (::inet_pton(AF_INET6, text_copy.c_str(), bytes) != 1)
        return std::nullopt;
    std::array<unsigned, 8> pieces{};
    for (std::size_t i = 0; i < 8; ++i)
        pieces[i] = (bytes[2 * i] << 8) | bytes[2 * i + 1];
    std::size_t best_start = 8, best_len = 0;
    for (std::size_t i = 0; i < 8;) {
        if (pieces[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && pieces[j] == 0)
            ++j;
        // The strict comparison keeps the first of two equally long runs, and a single zero piece
        // is written out as "0".
        if (j - i > best_len && j - i > 1) {
            best_start = i;
            best_len = j - i;
        }
        i = j;
    }
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            // After an earlier piece one colon is already written, so one more makes the "::"; at
            // the start both are needed. 2001:db8:0:0:0:0:0:1 becomes "[2001:db8::1]".
            out += i == 0 ? "::" : ":";
            // The loop's own increment supplies the last step past the run.
            i += best_len - 1;
            continue;
        }
        char piece[8];
        std::snprintf(piece, sizeof piece, "%x", pieces[i]);
        out += piece;
        if (i != 7)
            out += ':';
    }
    out += ']';
    return out;
}

// A domain with characters beyond ASCII, mapped as browsers map it (UTS #46, nontransitional,
// without the STD3 rules, whose forbidden characters the caller checks itself): punycode labels.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
    // The library takes a C string and would stop at a null byte, silently dropping the rest of
    // the name.
    if (domain.find('\0') != std::string::npos || !text::valid_utf8(domain))
        return std::nullopt;
    char* out = nullptr;
    int rc = idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    if (rc != IDN2_OK || !out) {
        idn2_free(out);
        return std::nullopt;
    }
    std::string ascii(out);
    // The library allocated the text, so it is copied first and then released with the library's
    // own function.
    idn2_free(out);
    return ascii;
}

std::optional<std::string> parse_host(std::string_view input) {
    if (input.empty())
        return std::nullopt;
    // Brackets are handled before any decoding, so escapes inside an IPv6 literal are not resolved
    // and make it fail.
    if (input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    std::string ascii = text::percent_decode(input);
    if (std::any_of(ascii.begin(), ascii.end(), [](char c) { return c & 0x80; })) {
        auto mapped = domain_to_ascii(ascii);
        if (!mapped)
            return std::nullopt;
        ascii = std::move(*mapped);
    }
    // This runs after decoding and mapping because either can produce a delimiter; a check on the
    // raw input would miss it.
    for (char& c : ascii) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || forbidden_domain_char(b))
            return std::nullopt;
        c = ascii_lower(c);
    }
    if (ascii.empty())
        return std::nullopt;
    // Lower-casing has to come first only for the domain result; the number test itself accepts
    // "0X" and "0x" alike.
    if (ends_in_number(ascii))
        return parse_ipv4(ascii);
    return ascii;
}

std::optional<std::uint16_t> parse_port(std::string_view s, bool& ok) {
    ok = true;
    if (s.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : s) {
        if (!text::is_ascii_digit(c)) {
            ok = false;
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Tested after each digit, so the value cannot overflow however long the text is; leading
        // zeros are accepted, "0443" being 443.
        if (value > 65535) {
            ok = false;
            return std::nullopt;
        }
    }
    return static_cast<std::uint16_t>(value);
}

// Splits at "/" and "\" alike and resolves dot segments on the way. "/a/../b" gives "b"; empty
// input gives one empty segment, which serialize writes as "/".
std::vector<std::string> parse_path(std::string_view s) {
    std::vector<std::string> segments;
    // `s` is empty or starts with the slash that ended the host.
    std::size_t pos = s.empty() ? 0 : 1;
    for (;;) {
        std::size_t next = s.find_first_of("/\\", pos);
        bool at_end = next == std::string_view::npos;
        std::string buffer = encode(s.substr(pos, at_end ? next : next - pos), Part::path);
        if (double_dot(buffer)) {
            // A step up at the root has nothing to remove and is ignored.
            if (!segments.empty())
                segments.pop_back();
            // A dot segment at the end still leaves a trailing slash: "/a/b/.." becomes "/a/", not
            // "/a".
            if (at_end)
                segments.emplace_back();
        } else if (single_dot(buffer)) {
            if (at_end)
                segments.emplace_back();
        } else {
            segments.push_back(std::move(buffer));
        }
        if (at_end)
            break;
        pos = next + 1;
    }
    return segments;
}

}  // namespace

std::uint16_t WebUrl::effective_port() const {
    if (port)
        return *port;
    // The 0 is for a WebUrl filled in by hand with another scheme; parse_web_url does not return
    // one.
    return default_port(scheme).value_or(0);
}

std::string WebUrl::serialize(bool with_fragment) const {
    std::string out = scheme + "://";
    if (!username.empty() || !password.empty()) {
        out += username;
        // An empty password loses its colon, so "u:@h" is written back as "u@h".
        if (!password.empty())
            out += ":" + password;
        out += '@';
    }
    out += host;
    if (port)
        out += ":" + std::to_string(*port);
    for (const auto& segment : path)
        out += "/" + segment;
    // A present but empty query still writes its "?", so "/a?" and "/a" stay different addresses.
    if (query)
        out += "?" + *query;
    if (with_fragment && fragment)
        out += "#" + *fragment;
    return out;
}

std::optional<WebUrl> parse_web_url(std::string_view text) {
    // Leading and trailing controls and spaces are dropped, tabs and line breaks removed.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    std::string input;
    for (char c : text) {
        // Removed before anything is cut, so a line break inside the scheme or host cannot hide a
        // delimiter from the steps below.
        if (c != '\t' && c != '\n' && c != '\r')
            input += c;
    }

    WebUrl url;
    std::size_t colon = input.find(':');
    if (colon == std::string::npos || colon == 0 || !text::is_ascii_alpha(input[0]))
        return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = input[i];
        if (!text::is_ascii_alnum(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
        url.scheme += ascii_lower(c);
    }
    auto default_for_scheme = default_port(url.scheme);
    if (!default_for_scheme)
        return std::nullopt;

    std::string_view rest = std::string_view(input).substr(colon + 1);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
        rest.remove_prefix(1);

    std::size_t authority_end = rest.find_first_of("/\\?#");
    std::string_view authority = rest.substr(0, authority_end);
    rest =
        authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

    // The last "@" separates the host, so an earlier one belongs to the user info: "a@b@h" has the
    // user name "a%40b" and the host "h".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        if (authority.empty())
            return std::nullopt;
        // Only the first colon splits; later ones are part of the password and are stored as
        // "%3A".
        auto split = userinfo.find(':');
        url.username = encode(userinfo.substr(0, split), Part::userinfo);
        if (split != std::string_view::npos)
            url.password = encode(userinfo.substr(split + 1), Part::userinfo);
    }

    // The port starts at the first colon outside an IPv6 literal's brackets.
    std::size_t port_at = std::string_view::npos;
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[')
            in_brackets = true;
        if (authority[i] == ']')
            in_brackets = false;
        if (authority[i] == ':' && !in_brackets) {
            port_at = i;
            break;
        }
    }
    auto host = parse_host(authority.substr(0, port_at));
    if (!host)
        return std::nullopt;
    url.host = std::move(*host);
    if (port_at != std::string_view::npos) {
        bool ok = true;
        url.port = parse_port(authority.substr(port_at + 1), ok);
        if (!ok)
            return std::nullopt;
        if (url.port == default_for_scheme)
            url.port.reset();
    }

    // The fragment goes first because a "?" behind "#" is part of it: "/a#b?c" has no query.
    std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = encode(rest.substr(hash + 1), Part::fragment);
        rest = rest.substr(0, hash);
    }
    std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        url.query = encode(rest.substr(question + 1), Part::query);
        rest = rest.substr(0, question);
    }
    url.path = parse_path(rest);
    return url;
}

bool same_origin(const WebUrl& a, const WebUrl& b) {
    return a.scheme == b.scheme && a.host == b.host && a.effective_port() == b.effective_port();
}

}  // namespace harbex_desktop::update
