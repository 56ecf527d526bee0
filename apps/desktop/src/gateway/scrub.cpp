#include "gateway/scrub.hpp"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/text.hpp"

namespace harbex_desktop::proxy {
namespace {

constexpr const char* kUnreadable = "读取响应失败";
constexpr const char* kTooLarge = "响应过大";
constexpr std::size_t kMaxDepth = 512;

// zlib with `window_bits` (31 gzip, 15 zlib, -15 raw deflate); gzip members follow each other.
Result<std::string> inflate_body(std::string_view in, int window_bits, std::size_t limit) {
    z_stream z{};
    if (inflateInit2(&z, window_bits) != Z_OK)
        return fail(kUnreadable);
    std::string out;
    char buffer[64 * 1024];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (out.size() > limit) {
            inflateEnd(&z);
            return fail(kTooLarge);
        }
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0 || window_bits != 31)
                break;
            inflateReset(&z);  // the next gzip member
            continue;
        }
        if (rc != Z_OK || (z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return fail(kUnreadable);
    return out;
}

Result<std::string> unbrotli(std::string_view in, std::size_t limit) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return fail(kUnreadable);
    std::string out;
    auto next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    std::size_t avail_in = in.size();
    BrotliDecoderResult rc;
    do {
        std::uint8_t buffer[64 * 1024];
        std::uint8_t* next_out = buffer;
        std::size_t avail_out = sizeof buffer;
        rc = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out,
                                           nullptr);
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - avail_out);
        if (out.size() > limit) {
            BrotliDecoderDestroyInstance(state);
            return fail(kTooLarge);
        }
    } while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0)
        return fail(kUnreadable);
    return out;
}

// A JSON value as read: numbers keep their text, objects keep their last value per key.
struct Node {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    std::string text;  // number digits, string content, "true"/"false"
    std::vector<Node> items;
    struct Member;
    // A named pair: std::pair of a type still being defined is not portable C++.
    std::vector<Member> members;
};

struct Node::Member {
    std::string first;
    Node second;
};

class Builder {
  public:
    using json = nlohmann::json;

    bool null() { return put(Node{Node::Kind::null, {}, {}, {}}); }
    bool boolean(bool v) { return put(Node{Node::Kind::boolean, v ? "true" : "false", {}, {}}); }
    bool number_integer(json::number_integer_t v) { return number(std::to_string(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return number(std::to_string(v)); }
    bool number_float(json::number_float_t, const json::string_t& raw) { return number(raw); }
    bool string(json::string_t& s) { return put(Node{Node::Kind::string, std::move(s), {}, {}}); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Node::Kind::object); }
    bool key(json::string_t& k) {
        keys_.push_back(std::move(k));
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Node::Kind::array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    bool too_deep = false;
    std::optional<Node> root;

  private:
    bool number(std::string text) { return put(Node{Node::Kind::number, std::move(text), {}, {}}); }
    bool open(Node::Kind kind) {
        if (stack_.size() >= kMaxDepth) {
            too_deep = true;
            return false;
        }
        stack_.push_back(Node{kind, {}, {}, {}});
        return true;
    }
    bool close() {
        Node done = std::move(stack_.back());
        stack_.pop_back();
        if (done.kind == Node::Kind::object) {
            // Ascending keys; of repeated keys the last one counts, as a JSON map reads them.
            auto& m = done.members;
            std::stable_sort(m.begin(), m.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::vector<Node::Member> unique;
            for (auto& member : m) {
                if (!unique.empty() && unique.back().first == member.first) {
                    unique.back() = std::move(member);
                } else {
                    unique.push_back(std::move(member));
                }
            }
            m = std::move(unique);
        }
        return put(std::move(done));
    }
    bool put(Node node) {
        if (stack_.empty()) {
            root = std::move(node);
        } else if (stack_.back().kind == Node::Kind::array) {
            stack_.back().items.push_back(std::move(node));
        } else {
            stack_.back().members.push_back({std::move(keys_.back()), std::move(node)});
            keys_.pop_back();
        }
        return true;
    }

    std::vector<Node> stack_;
    std::vector<std::string> keys_;
};

void scrub_value(Node& node) {
    if (node.kind == Node::Kind::array) {
        for (auto& item : node.items)
            scrub_value(item);
    } else if (node.kind == Node::Kind::object) {
        std::erase_if(node.members, [](const auto& m) {
            return m.first == "access_token" || m.first == "refresh_token";
        });
        for (auto& member : node.members)
            scrub_value(member.second);
    }
}

void write_string(std::string& out, const std::string& s) {
    out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void write(std::string& out, const Node& node) {
    switch (node.kind) {
        case Node::Kind::null:
            out += "null";
            break;
        case Node::Kind::boolean:
        case Node::Kind::number:
            out += node.text;
            break;
        case Node::Kind::string:
            write_string(out, node.text);
            break;
        case Node::Kind::array:
            out += '[';
            for (std::size_t i = 0; i < node.items.size(); ++i) {
                if (i)
                    out += ',';
                write(out, node.items[i]);
            }
            out += ']';
            break;
        case Node::Kind::object:
            out += '{';
            for (std::size_t i = 0; i < node.members.size(); ++i) {
                if (i)
                    out += ',';
                write_string(out, node.members[i].first);
                out += ':';
                write(out, node.members[i].second);
            }
            out += '}';
            break;
    }
}

}  // namespace

Result<std::string> decode_content(std::string_view body, std::string_view encoding,
                                   std::size_t limit) {
    std::vector<std::string> codings;
    std::size_t start = 0;
    while (start <= encoding.size()) {
        auto comma = encoding.find(',', start);
        auto piece =
            encoding.substr(start, comma == std::string_view::npos ? comma : comma - start);
        std::string coding = text::ascii_lowercase(text::trim_ows(piece));
        if (!coding.empty() && coding != "identity")
            codings.push_back(std::move(coding));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    std::string current(body);
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
        Result<std::string> decoded = fail(kUnreadable);
        if (*it == "gzip" || *it == "x-gzip") {
            decoded = inflate_body(current, 31, limit);
        } else if (*it == "deflate") {
            decoded = inflate_body(current, 15, limit);
            if (!decoded && decoded.error() != kTooLarge)
                decoded = inflate_body(current, -15, limit);
        } else if (*it == "br") {
            decoded = unbrotli(current, limit);
        }
        if (!decoded)
            return decoded;
        current = std::move(*decoded);
    }
    return current;
}

Result<std::optional<std::string>> scrub_json(std::string_view bytes) {
    Builder builder;
    bool parsed = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder);
    if (builder.too_deep)
        return fail(kUnreadable);
    if (!parsed || !builder.root)
        return std::optional<std::string>();
    scrub_value(*builder.root);
    std::string out;
    out.reserve(bytes.size());
    write(out, *builder.root);
    return std::optional<std::string>(std::move(out));
}

}  // namespace harbex_desktop::proxy
