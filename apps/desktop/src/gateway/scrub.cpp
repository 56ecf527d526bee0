#include "gateway/scrub.hpp"

#include <brotli/decode.h>
#include <zlib.h>

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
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

// Most strings need no escape at all and are copied as they are; the rest are written by the
// JSON library, which escapes the one way the page sees everywhere. The reader has checked
// every string as UTF-8 already (escapes only ever add well-formed sequences), so that is not
// checked again here.
void write_string(std::string& out, std::string_view s) {
    bool plain = std::none_of(s.begin(), s.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == '"' || c == '\\';
    });
    if (plain) {
        out += '"';
        out += s;
        out += '"';
        return;
    }
    out += nlohmann::json(std::string(s))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A JSON value as read. Text is kept as a view into the reply wherever it can be: numbers and
// literals always, strings and keys unless they had escapes to undo.
struct Text {
    std::string_view view;
    std::string decoded;  // the content of a string that had escapes
    bool escaped = false;
    std::string_view value() const { return escaped ? std::string_view(decoded) : view; }
};

struct Node {
    enum class Kind { literal, number, string, array, object };
    Kind kind = Kind::literal;
    Text text;                // literal or number as written; string content
    std::vector<Node> items;  // array items, or object values
    std::vector<Text> keys;   // object keys, beside their values
};

// Strict RFC 8259 (one document, optional UTF-8 byte order mark, valid UTF-8 in strings, no
// lone surrogates), at most kMaxDepth arrays and objects deep.
class Parser {
  public:
    explicit Parser(std::string_view in) : in_(in) {
        if (in_.substr(0, 3) == "\xEF\xBB\xBF")
            at_ = 3;
    }

    bool too_deep = false;

    std::optional<Node> document() {
        Node root;
        if (!value(root, 0))
            return std::nullopt;
        space();
        // A NUL byte ends the document, as it does for the JSON library the page's other
        // readers use: what follows it is never passed on.
        if (at_ != in_.size() && in_[at_] != '\0')
            return std::nullopt;
        return root;
    }

  private:
    void space() {
        while (at_ < in_.size() &&
               (in_[at_] == ' ' || in_[at_] == '\t' || in_[at_] == '\n' || in_[at_] == '\r'))
            ++at_;
    }

    bool eat(char c) {
        space();
        if (at_ < in_.size() && in_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool value(Node& node, std::size_t depth) {
        space();
        if (at_ >= in_.size())
            return false;
        char c = in_[at_];
        if (c == '{' || c == '[') {
            if (depth >= kMaxDepth) {
                too_deep = true;
                return false;
            }
            return c == '{' ? object(node, depth + 1) : array(node, depth + 1);
        }
        if (c == '"') {
            node.kind = Node::Kind::string;
            return string(node.text);
        }
        for (std::string_view word : {"true", "false", "null"}) {
            if (in_.substr(at_, word.size()) == word) {
                node.kind = Node::Kind::literal;
                node.text.view = in_.substr(at_, word.size());
                at_ += word.size();
                return true;
            }
        }
        node.kind = Node::Kind::number;
        return number(node.text);
    }

    bool object(Node& node, std::size_t depth) {
        node.kind = Node::Kind::object;
        ++at_;
        if (eat('}'))
            return true;
        for (;;) {
            space();
            if (at_ >= in_.size() || in_[at_] != '"')
                return false;
            Text key;
            if (!string(key) || !eat(':'))
                return false;
            node.keys.push_back(std::move(key));
            node.items.emplace_back();
            if (!value(node.items.back(), depth))
                return false;
            if (eat('}'))
                return true;
            if (!eat(','))
                return false;
        }
    }

    bool array(Node& node, std::size_t depth) {
        node.kind = Node::Kind::array;
        ++at_;
        if (eat(']'))
            return true;
        for (;;) {
            node.items.emplace_back();
            if (!value(node.items.back(), depth))
                return false;
            if (eat(']'))
                return true;
            if (!eat(','))
                return false;
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool digits() {
        std::size_t start = at_;
        while (at_ < in_.size() && digit(in_[at_]))
            ++at_;
        return at_ > start;
    }

    bool number(Text& text) {
        std::size_t from = at_;
        if (at_ < in_.size() && in_[at_] == '-')
            ++at_;
        if (at_ < in_.size() && in_[at_] == '0') {
            ++at_;
        } else if (!digits()) {
            return false;
        }
        if (at_ < in_.size() && in_[at_] == '.') {
            ++at_;
            if (!digits())
                return false;
        }
        if (at_ < in_.size() && (in_[at_] == 'e' || in_[at_] == 'E')) {
            ++at_;
            if (at_ < in_.size() && (in_[at_] == '+' || in_[at_] == '-'))
                ++at_;
            if (!digits())
                return false;
        }
        text.view = in_.substr(from, at_ - from);
        return finite(text.view);
    }

    // A number too large for a double is refused, as the JSON library refuses it; short
    // integers always fit.
    static bool finite(std::string_view number) {
        if (number.size() < 20 && number.find_first_of(".eE") == std::string_view::npos)
            return true;
        static const locale_t c_numbers = newlocale(LC_ALL_MASK, "C", nullptr);
        if (!c_numbers)
            return true;  // cannot tell: keep reading, so the token fields are still removed
        std::string copy(number);
        return std::isfinite(strtod_l(copy.c_str(), nullptr, c_numbers));
    }

    // Four hex digits after "\u".
    bool code_unit(unsigned& unit) {
        if (in_.size() - at_ < 4)
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            int h = text::hex_digit_value(in_[at_ + i]);
            if (h < 0)
                return false;
            unit = unit * 16 + static_cast<unsigned>(h);
        }
        at_ += 4;
        return true;
    }

    static void append_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool escape(std::string& out) {
        if (at_ >= in_.size())
            return false;
        char c = in_[at_++];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out += c;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        unsigned unit = 0;
        if (!code_unit(unit))
            return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false;  // a low surrogate without its high one
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (in_.substr(at_, 2) != "\\u")
                return false;
            at_ += 2;
            if (!code_unit(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, unit);
        return true;
    }

    // At the opening quote. Raw runs are checked as UTF-8 and kept as a view until the first
    // escape, after which the content is built in `decoded`.
    bool string(Text& text) {
        ++at_;
        std::size_t run = at_;
        for (;;) {
            while (at_ < in_.size()) {
                auto b = static_cast<unsigned char>(in_[at_]);
                if (b == '"' || b == '\\' || b < 0x20)
                    break;
                ++at_;
            }
            if (at_ >= in_.size() || static_cast<unsigned char>(in_[at_]) < 0x20)
                return false;
            std::string_view piece = in_.substr(run, at_ - run);
            if (!text::valid_utf8(piece))
                return false;
            if (in_[at_] == '"') {
                if (text.escaped) {
                    text.decoded.append(piece);
                } else {
                    text.view = piece;
                }
                ++at_;
                return true;
            }
            text.escaped = true;
            text.decoded.append(piece);
            ++at_;
            if (!escape(text.decoded))
                return false;
            run = at_;
        }
    }

    std::string_view in_;
    std::size_t at_ = 0;
};

bool is_token_key(std::string_view key) {
    return key == "access_token" || key == "refresh_token";
}

// Objects come out with ascending keys; of repeated keys the last one counts, as a JSON map
// reads them. Token fields are left out at every depth.
void write(std::string& out, const Node& node) {
    switch (node.kind) {
        case Node::Kind::literal:
        case Node::Kind::number:
            out += node.text.view;
            break;
        case Node::Kind::string:
            write_string(out, node.text.value());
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
        case Node::Kind::object: {
            std::vector<std::size_t> order(node.keys.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return node.keys[a].value() < node.keys[b].value();
            });
            out += '{';
            bool first = true;
            for (std::size_t i = 0; i < order.size(); ++i) {
                std::string_view key = node.keys[order[i]].value();
                if (i + 1 < order.size() && node.keys[order[i + 1]].value() == key)
                    continue;  // a later one of the same name follows
                if (is_token_key(key))
                    continue;
                if (!first)
                    out += ',';
                first = false;
                write_string(out, key);
                out += ':';
                write(out, node.items[order[i]]);
            }
            out += '}';
            break;
        }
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
    Parser parser(bytes);
    auto root = parser.document();
    if (parser.too_deep)
        return fail(kUnreadable);
    if (!root)
        return std::optional<std::string>();
    std::string out;
    out.reserve(bytes.size());
    write(out, *root);
    return std::optional<std::string>(std::move(out));
}

}  // namespace harbex_desktop::proxy
