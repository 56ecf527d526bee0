// One libFuzzer entry for the gateway's parsers of outside input. The first byte picks the
// parser, the rest is its input; each branch checks the promise its header makes, so a wrong
// answer is caught as well as a crash.

#include <algorithm>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_files.hpp"
#include "core/text.hpp"
#include "gateway/echo_scan.hpp"
#include "gateway/file_range.hpp"
#include "gateway/header_rules.hpp"
#include "gateway/request_reader.hpp"
#include "gateway/routing.hpp"
#include "gateway/scrub.hpp"
#include "gateway/web_files.hpp"

namespace {

namespace beast_http = boost::beast::http;
namespace local_files = harbex_desktop::local_files;
namespace proxy = harbex_desktop::proxy;
namespace text = harbex_desktop::text;

constexpr std::string_view kAppHost = "127.0.0.1:17321";
constexpr std::string_view kDocumentHost = "127.0.0.2:17322";
constexpr std::string_view kSecret = "0123456789abcdef0123456789abcdef";
// Small enough that a decompression bomb costs the fuzzer little memory.
constexpr std::size_t kFuzzDecodedLimit = 1u << 20;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "gateway_fuzz: broken promise: %s\n", what);
        std::abort();
    }
}

// Splits at "/" and "\" like the web-file rule does.
template <class Fn>
void for_each_piece(std::string_view s, Fn fn) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '/' || s[i] == '\\') {
            fn(s.substr(start, i - start));
            start = i + 1;
        }
    }
}

void fuzz_relative_name(std::string_view path) {
    auto name = proxy::relative_name(path);
    if (!name)
        return;
    check(!name->empty(), "relative_name: empty name");
    for_each_piece(*name, [](std::string_view piece) {
        check(!piece.empty() && piece != "..", "relative_name: empty or .. piece");
        std::string decoded = text::percent_decode(piece);
        check(!decoded.empty() && decoded != "..", "relative_name: decoded empty or .. piece");
        check(decoded.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos,
              "relative_name: decoded separator or NUL");
    });
}

void fuzz_slice(std::optional<std::string_view> range, std::uint64_t total) {
    auto slice = local_files::plan_slice(range, total);
    check(slice.status == 200 || slice.status == 206 || slice.status == 416, "plan_slice: status");
    if (slice.status == 416)
        return;
    check(slice.status == 206 || !range, "plan_slice: 200 only without a range");
    check(slice.start <= slice.end && slice.end <= total, "plan_slice: slice outside the file");
    check(slice.end - slice.start <= local_files::kMaxRead, "plan_slice: past the read cap");
}

void fuzz_token_query(std::string_view query) {
    auto parsed = proxy::parse_token_query(query);
    if (!parsed)
        check(!parsed.error().empty(), "parse_token_query: empty reason");
}

// A raw request through the gateway's parser, then the gateway's own steps on what it yields.
void fuzz_request(std::string_view raw) {
    proxy::RequestReader parser(16 * 1024);
    parser.header_limit(64 * 1024);
    parser.body_limit(64 * 1024);
    parser.eager(true);
    parser.keep_body();
    boost::system::error_code ec;
    parser.put(boost::asio::buffer(raw.data(), raw.size()), ec);
    if (ec || !parser.is_header_done())
        return;
    const auto& request = parser.get();
    // Of the cookies only the gateway's own are kept, in one header.
    check(request.base().count(beast_http::field::cookie) <= 1, "RequestReader: cookie headers");
    if (auto cookie = request.base().find(beast_http::field::cookie);
        cookie != request.base().end()) {
        std::string_view rest = cookie->value();
        while (!rest.empty()) {
            const auto semi = rest.find("; ");
            check(rest.substr(0, semi).starts_with("harbex_gate="), "RequestReader: other cookie");
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 2);
        }
    }
    auto target = proxy::split_target(request.target());
    if (!target)
        return;
    check(!target->path.empty(), "split_target: empty path");
    proxy::route_of(request.method(), target->path);
    for (auto [side, host] : {std::pair{proxy::Side::app, kAppHost},
                              std::pair{proxy::Side::documents, kDocumentHost}}) {
        bool in = proxy::admitted(request.base(), *target, side, host, kSecret);
        if (in && proxy::needs_secret(target->path))
            check(proxy::carries_secret(request.base(), kSecret), "admitted without the secret");
    }
    proxy::document_path(target->path);
    fuzz_relative_name(target->path);
    if (target->query)
        fuzz_token_query(*target->query);
    auto range = request.base().find(beast_http::field::range);
    if (range != request.base().end())
        fuzz_slice(range->value(), 1u << 20);
}

void fuzz_target(std::string_view target) {
    auto split = proxy::split_target(target);
    if (!split)
        return;
    check(!split->path.empty(), "split_target: empty path");
    if (!target.empty() && target.front() == '/')
        check(split->path_and_query() == target, "split_target: origin form not kept as sent");
}

// The document without its token fields, as the JSON library reads it.
void drop_tokens(nlohmann::json& node) {
    if (node.is_object()) {
        node.erase("access_token");
        node.erase("refresh_token");
        for (auto& [key, value] : node.items())
            drop_tokens(value);
    } else if (node.is_array()) {
        for (auto& value : node)
            drop_tokens(value);
    }
}

// Whether a token key is anywhere in the document, as the JSON library reads it.
bool any_token(const nlohmann::json& node) {
    if (node.is_object()) {
        for (auto& [key, value] : node.items()) {
            if (key == "access_token" || key == "refresh_token" || any_token(value))
                return true;
        }
    } else if (node.is_array()) {
        for (auto& value : node) {
            if (any_token(value))
                return true;
        }
    }
    return false;
}

void fuzz_scrub(std::string_view bytes) {
    auto scrubbed = proxy::scrub_json(bytes);
    // The scrub reads everything the JSON library reads (and more that a page's JSON.parse
    // reads: numbers beyond a double, lone surrogates, bytes that are not UTF-8), and means the
    // same by it.
    auto input = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!input.is_discarded()) {
        check(!scrubbed || *scrubbed, "scrub_json: a JSON document was not read");
        check(!any_token(input) || proxy::holds_token_key(bytes),
              "holds_token_key: a token key was missed");
    }
    if (!scrubbed || !*scrubbed)
        return;
    const std::string& out = **scrubbed;
    check(!proxy::holds_token_key(out), "scrub_json: a token field survived");
    auto again = proxy::scrub_json(out);
    check(again && *again && **again == out, "scrub_json: not stable on its own output");
    if (input.is_discarded())
        return;
    auto doc = nlohmann::json::parse(out, nullptr, false);
    check(!doc.is_discarded(), "scrub_json: output is not JSON");
    drop_tokens(input);
    check(doc == input, "scrub_json: a value changed");
}

// The same document as a page reads it from UTF-16 (by a byte order mark, or the charset the
// content type names): a token key it reads there never survives the scrub, and nothing else
// is lost.
void fuzz_scrub_text(std::string_view bytes) {
    for (std::string_view type :
         {"", "application/json; charset=utf-16", "application/json; charset=utf-16be"}) {
        auto scrubbed = proxy::scrub_body(bytes, type);
        const std::string text = proxy::page_text(bytes, type);
        if (!scrubbed) {
            // Refused: the page's text is no readable JSON, or the bytes read as UTF-8 (as fetch
            // reads them whatever the label says) hold a key the label's reading hides.
            check(!proxy::scrub_json(text) || proxy::holds_token_key(bytes),
                  "scrub_body: refused what scrub_json reads");
            continue;
        }
        if (!*scrubbed) {
            auto read = proxy::scrub_json(text);
            check(!proxy::holds_token_key(text) || (read && !*read),
                  "scrub_body: a JSON document with a token key passed");
            continue;
        }
        const std::string out_text = proxy::page_text(**scrubbed, type);
        check(!proxy::holds_token_key(out_text), "scrub_body: a token field survived");
        auto direct = proxy::scrub_json(text);
        check(direct && *direct && **direct == out_text,
              "scrub_body: not what scrub_json makes of the page's text");
    }
}

void fuzz_decode(std::string_view data) {
    // The first line names the content codings, the rest is the body.
    auto newline = data.find('\n');
    if (newline == std::string_view::npos)
        return;
    auto decoded =
        proxy::decode_content(data.substr(newline + 1), data.substr(0, newline), kFuzzDecodedLimit);
    if (decoded)
        check(decoded->size() <= std::max(kFuzzDecodedLimit, data.size()),
              "decode_content: past the limit");
}

// One round of JSON escapes undone as a page's JSON.parse would (no surrogates: a token holds
// none), malformed ones left as written.
std::string json_round(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 >= in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[i + 1];
        const std::string_view simple = "\"\\/bfnrt", undone = "\"\\/\b\f\n\r\t";
        if (auto at = simple.find(c); at != std::string_view::npos) {
            out += undone[at];
            ++i;
        } else if (c == 'u' && i + 5 < in.size() &&
                   std::all_of(in.begin() + i + 2, in.begin() + i + 6, text::is_hex_digit)) {
            unsigned cp = 0;
            for (std::size_t k = i + 2; k < i + 6; ++k)
                cp = cp * 16 + static_cast<unsigned>(text::hex_digit_value(in[k]));
            if (cp >= 0x80) {
                out += in[i];  // only ASCII matters to an ASCII token
                continue;
            }
            out += static_cast<char>(cp);
            i += 5;
        } else {
            out += in[i];
        }
    }
    return out;
}

// Every reading a page that undoes either spelling a few times could make holds the token, and
// a piece-by-piece read finds what a whole one does.
void fuzz_echo(std::string_view data) {
    static const std::vector<std::string> tokens = {
        "at_Q2hhbmdl"
        "ZC9hY2Nlc3M"};
    const bool found = proxy::scan_echoes(data, tokens);
    proxy::EchoScan pieces(tokens);
    const std::size_t step = data.empty() ? 1 : 1 + static_cast<unsigned char>(data[0]) % 7;
    for (std::size_t at = 0; at < data.size(); at += step)
        pieces.feed(data.substr(at, step));
    check(pieces.found() == found, "EchoScan: pieces read otherwise than the whole");
    std::vector<std::string> readings = {std::string(data)};
    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> next;
        for (const auto& r : readings) {
            next.push_back(json_round(r));
            next.push_back(text::percent_decode(r));
        }
        readings.insert(readings.end(), next.begin(), next.end());
    }
    for (const auto& r : readings) {
        if (r.find(tokens[0]) != std::string::npos)
            check(found, "scan_echoes: a reading holds the token");
    }
}

void fuzz_location(std::string_view value) {
    auto moved = proxy::rewritten_location(value, "http://127.0.0.1:17321");
    if (moved)
        check(proxy::valid_header_value(*moved), "rewritten_location: unwritable value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t pick = data[0];
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (pick % 8) {
        case 0:
            fuzz_request(input);
            break;
        case 1:
            fuzz_target(input);
            break;
        case 2:
            fuzz_relative_name(input);
            break;
        case 3:
            fuzz_token_query(input);
            break;
        case 4: {
            // Eight bytes of file size, then the Range text; an empty text stands for none.
            std::uint64_t total = 0;
            std::size_t n = std::min<std::size_t>(8, input.size());
            std::memcpy(&total, input.data(), n);
            input.remove_prefix(n);
            fuzz_slice(input.empty() ? std::nullopt : std::optional<std::string_view>(input),
                       total);
            fuzz_slice(input, total % (3 * local_files::kMaxRead));
            break;
        }
        case 5:
            fuzz_scrub(input);
            fuzz_scrub_text(input);
            break;
        case 6:
            fuzz_decode(input);
            fuzz_echo(input);
            break;
        default:
            fuzz_location(input);
            break;
    }
    return 0;
}
