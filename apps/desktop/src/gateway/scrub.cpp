#include "gateway/scrub.hpp"

#include <iconv.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/http_client.hpp"
#include "core/text.hpp"
#include "gateway/content_stream.hpp"

namespace harbex_desktop::proxy {
namespace {

constexpr const char* kUnreadable = "读取响应失败";
constexpr std::string_view kTooLarge = http::kReplyTooLarge;
constexpr std::size_t kMaxDepth = 512;
// Byte order marks.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kLittleMark = "\xFF\xFE";
constexpr std::string_view kBigMark = "\xFE\xFF";

bool is_token_key(std::string_view key) {
    return key == "access_token" || key == "refresh_token";
}

void append_utf8(std::string& out, unsigned cp) {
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

// Four hex digits at `at`.
std::optional<unsigned> code_unit(std::string_view in, std::size_t at) {
    if (in.size() < at + 4)
        return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        int h = text::hex_digit_value(in[i]);
        if (h < 0)
            return std::nullopt;
        unit = unit * 16 + static_cast<unsigned>(h);
    }
    return unit;
}

// The escape at `raw[at]` (a backslash) undone onto `out`: the index after it, or nothing when
// it is malformed. A surrogate without its partner, which a page's JSON.parse keeps as it is,
// reads as U+FFFD here: it cannot be part of a token key either way.
std::optional<std::size_t> undo_escape(std::string_view raw, std::size_t at, std::string& out) {
    std::size_t i = at + 1;
    if (i >= raw.size())
        return std::nullopt;
    const char c = raw[i++];
    switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return i;
        case 'b':
            out += '\b';
            return i;
        case 'f':
            out += '\f';
            return i;
        case 'n':
            out += '\n';
            return i;
        case 'r':
            out += '\r';
            return i;
        case 't':
            out += '\t';
            return i;
        case 'u':
            break;
        default:
            return std::nullopt;
    }
    auto unit = code_unit(raw, i);
    if (!unit)
        return std::nullopt;
    i += 4;
    unsigned cp = *unit;
    if (cp >= 0xD800 && cp <= 0xDBFF && raw.substr(i, 2) == "\\u") {
        auto low = code_unit(raw, i + 2);
        if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
            i += 6;
        }
    }
    append_utf8(out, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp);
    return i;
}

// The content of a string as written between its quotes, its escapes undone; nothing when an
// escape is malformed.
std::optional<std::string> unescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] != '\\') {
            out += raw[i++];
            continue;
        }
        auto next = undo_escape(raw, i, out);
        if (!next)
            return std::nullopt;
        i = *next;
    }
    return out;
}

// From just after an opening quote: the index of the closing quote, or npos.
std::size_t string_end(std::string_view in, std::size_t at) {
    // Quote to quote (memchr speed): a quote after an odd run of backslashes is escaped.
    const std::size_t from = at;
    for (std::size_t quote = in.find('"', at); quote != std::string_view::npos;
         quote = in.find('"', quote + 1)) {
        std::size_t run = 0;
        while (quote - run > from && in[quote - run - 1] == '\\')
            ++run;
        if (run % 2 == 0)
            return quote;
    }
    return std::string_view::npos;
}

bool json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A JSON value as read. Strings, keys, numbers and literals are kept as the service wrote them
// (a view into the reply), so that what is written back is byte for byte theirs; a key also
// carries its content for comparison.
struct Node {
    enum class Kind { literal, number, string, array, object };
    Kind kind = Kind::literal;
    std::string_view text;    // literal or number as written; a string between its quotes
    std::vector<Node> items;  // array items, or object values
    std::vector<std::string_view> keys;  // object keys as written, beside their values
    std::vector<std::string> names;      // their content, escapes undone
};

// JSON as a page's JSON.parse reads it: the RFC 8259 grammar (one document, an optional UTF-8
// byte order mark, which the page's decoding drops), with numbers of any size, surrogate escapes
// without a partner, and bytes inside strings that are not UTF-8 (the page's decoding turns them
// into U+FFFD), at most kMaxDepth arrays and objects deep.
class Parser {
  public:
    explicit Parser(std::string_view in) : in_(in) {
        if (in_.substr(0, kUtf8Mark.size()) == kUtf8Mark)
            at_ = kUtf8Mark.size();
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
        while (at_ < in_.size() && json_space(in_[at_]))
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
                node.text = in_.substr(at_, word.size());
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
            std::string_view key;
            if (!string(key) || !eat(':'))
                return false;
            auto name = unescape(key);
            if (!name)
                return false;
            node.keys.push_back(key);
            node.names.push_back(std::move(*name));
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

    bool number(std::string_view& text) {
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
        text = in_.substr(from, at_ - from);
        return true;
    }

    // At the opening quote: the text between the quotes, escapes checked, no control
    // character (which JSON.parse refuses as well).
    bool string(std::string_view& text) {
        const std::size_t from = ++at_;
        const std::size_t end = string_end(in_, from);
        if (end == std::string_view::npos)
            return false;
        text = in_.substr(from, end - from);
        at_ = end + 1;
        if (std::any_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            return false;
        // Keys are unescaped by the caller; a value's escapes are checked here.
        return text.find('\\') == std::string_view::npos || unescape(text).has_value();
    }

    std::string_view in_;
    std::size_t at_ = 0;
};

// Objects come out with ascending keys; of repeated keys the last one counts, as a JSON map
// reads them. Token fields are left out at every depth.
void write(std::string& out, const Node& node) {
    switch (node.kind) {
        case Node::Kind::literal:
        case Node::Kind::number:
            out += node.text;
            break;
        case Node::Kind::string:
            out += '"';
            out += node.text;
            out += '"';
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
                return node.names[a] < node.names[b];
            });
            out += '{';
            bool first = true;
            for (std::size_t i = 0; i < order.size(); ++i) {
                const std::string& name = node.names[order[i]];
                if (i + 1 < order.size() && node.names[order[i + 1]] == name)
                    continue;  // a later one of the same name follows
                if (is_token_key(name))
                    continue;
                if (!first)
                    out += ',';
                first = false;
                out += '"';
                out += node.keys[order[i]];
                out += "\":";
                write(out, node.items[order[i]]);
            }
            out += '}';
            break;
        }
    }
}

// The charset parameter of a content type, as a label (whitespace trimmed, letters folded);
// the first one counts, as a page's MIME reader takes it.
std::optional<std::string> charset_of(std::string_view content_type) {
    for (std::size_t semi = content_type.find(';'); semi != std::string_view::npos;) {
        std::size_t next = content_type.find(';', semi + 1);
        std::string_view param =
            content_type.substr(semi + 1, next == std::string_view::npos ? next : next - semi - 1);
        semi = next;
        auto equals = param.find('=');
        if (equals == std::string_view::npos ||
            text::ascii_lowercase(text::trim_ows(param.substr(0, equals))) != "charset")
            continue;
        std::string_view value = text::trim_ows(param.substr(equals + 1));
        std::string label;
        if (!value.empty() && value.front() == '"') {
            for (std::size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                label += value[i];
            }
        } else {
            label = value;
        }
        return text::ascii_lowercase(text::trim_ows(label));
    }
    return std::nullopt;
}

std::optional<TextEncoding> utf16_label(std::string_view label) {
    for (std::string_view le : {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff",
                                "utf-16", "utf-16le"}) {
        if (label == le)
            return TextEncoding::utf16le;
    }
    if (label == "unicodefffe" || label == "utf-16be")
        return TextEncoding::utf16be;
    return std::nullopt;
}

// The byte order mark `body` begins with, in the encoding it was read by.
std::string_view mark_of(std::string_view body, TextEncoding encoding) {
    std::string_view mark = encoding == TextEncoding::utf8      ? kUtf8Mark
                            : encoding == TextEncoding::utf16le ? kLittleMark
                                                                : kBigMark;
    return body.substr(0, mark.size()) == mark ? mark : std::string_view();
}

std::string utf16_to_utf8(std::string_view in, bool big) {
    std::string out;
    out.reserve(in.size());
    Utf16Reader reader(big);
    reader.feed(in, out);
    reader.finish(out);
    return out;
}

// `in` is what utf16_to_utf8 wrote, or the scrub made of it: well-formed UTF-8.
std::string utf8_to_utf16(std::string_view in, bool big) {
    std::string out;
    out.reserve(in.size() * 2);
    auto put = [&](unsigned unit) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    for (std::size_t i = 0; i < in.size();) {
        auto lead = static_cast<unsigned char>(in[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length > in.size())
            break;
        unsigned cp = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
        i += length;
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// Labels that read every byte below 0x80 as ASCII and each byte above it as one character of
// its own (UTF-8 and what the page's decoder takes for windows-1252): the JSON structure a scan
// of the bytes sees is the one the page sees.
bool structure_kept(std::string_view label) {
    for (std::string_view kept : {"utf-8",         "utf8",          "unicode-1-1-utf-8",
                                  "unicode11utf8", "unicode20utf8", "x-unicode20utf8",
                                  "us-ascii",      "ascii",         "iso-8859-1",
                                  "iso8859-1",     "latin1",        "l1",
                                  "windows-1252",  "cp1252",        "x-cp1252",
                                  "iso_8859-1",    "cp819",         "ibm819",
                                  "csisolatin1",   "iso-ir-100"}) {
        if (label == kept)
            return true;
    }
    return false;
}

// Bytes every ASCII-compatible charset reads as themselves: no byte above 0x7F and no escape
// (which switches ISO-2022-JP into its two-byte mode).
bool plain_ascii(std::string_view body) {
    return std::none_of(body.begin(), body.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b >= 0x80 || b == 0x1B;
    });
}

// The body read in the charset `label` names, as UTF-8; nothing when it cannot be read so.
std::optional<std::string> read_in_charset(std::string_view body, const std::string& label) {
    iconv_t cd = iconv_open("UTF-8//IGNORE", label.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(body.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(body.data());
    std::size_t in_left = body.size();
    char* to = out.data();
    std::size_t to_left = out.size();
    const std::size_t done = iconv(cd, &in, &in_left, &to, &to_left);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) && in_left != 0)
        return std::nullopt;
    out.resize(out.size() - to_left);
    return out;
}

}  // namespace

void Utf16Reader::feed(std::string_view in, std::string& out) {
    for (char c : in) {
        if (odd_ < 0) {
            odd_ = static_cast<unsigned char>(c);
            continue;
        }
        const auto a = static_cast<unsigned>(odd_),
                   b = static_cast<unsigned>(static_cast<unsigned char>(c));
        odd_ = -1;
        const unsigned unit = big_ ? (a << 8u) | b : (b << 8u) | a;
        if (high_) {
            const unsigned high = high_;
            high_ = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            append_utf8(out, 0xFFFD);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_ = unit;
            continue;
        }
        append_utf8(out, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
}

void Utf16Reader::finish(std::string& out) {
    if (high_)
        append_utf8(out, 0xFFFD);
    if (odd_ >= 0)
        append_utf8(out, 0xFFFD);
    high_ = 0;
    odd_ = -1;
}

Result<std::string> decode_content(std::string_view body, std::string_view encoding,
                                   std::size_t limit) {
    // An empty body needs no decoding, whatever coding the reply names (HEAD, 204, 304).
    if (body.empty())
        return std::string();
    std::string out;
    bool too_large = false;
    ContentStream stream(encoding, [&](std::string_view piece) {
        if (out.size() + piece.size() > limit) {
            too_large = true;
            return false;
        }
        out.append(piece);
        return true;
    });
    const bool read = stream.feed(body) && stream.finish();
    if (too_large)
        return fail(std::string(kTooLarge));
    if (!read)
        return fail(kUnreadable);
    return out;
}

bool holds_token_key(std::string_view bytes) {
    // The longest way to write a token key is every character as a \uXXXX escape.
    constexpr std::size_t kLongestKey = 6 * 13;
    // Without an escape anywhere a key reads as written, so a token key shows as "_token" in
    // the bytes: most replies are passed over at memchr speed.
    if (bytes.find('\\') == std::string_view::npos &&
        bytes.find("_token") == std::string_view::npos)
        return false;
    for (std::size_t at = bytes.find('"'); at != std::string_view::npos;) {
        const std::size_t end = string_end(bytes, at + 1);
        if (end == std::string_view::npos)
            return false;
        std::string_view raw = bytes.substr(at + 1, end - at - 1);
        std::size_t next = end + 1;
        while (next < bytes.size() && json_space(bytes[next]))
            ++next;
        // A string followed by a colon is an object's key.
        if (next < bytes.size() && bytes[next] == ':' && raw.size() <= kLongestKey) {
            // Most keys hold no escape and read as written: only the others are unescaped.
            if (raw.find('\\') == std::string_view::npos) {
                if (is_token_key(raw))
                    return true;
            } else if (auto name = unescape(raw); name && is_token_key(*name)) {
                return true;
            }
        }
        at = bytes.find('"', end + 1);
    }
    return false;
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

TextEncoding page_encoding(std::string_view body, std::string_view content_type) {
    // The mark wins over any charset, as it does in the page's decoder.
    if (body.substr(0, 3) == kUtf8Mark)
        return TextEncoding::utf8;
    if (body.substr(0, 2) == kLittleMark)
        return TextEncoding::utf16le;
    if (body.substr(0, 2) == kBigMark)
        return TextEncoding::utf16be;
    auto label = charset_of(content_type);
    return label ? utf16_label(*label).value_or(TextEncoding::utf8) : TextEncoding::utf8;
}

std::string page_text(std::string_view body, std::string_view content_type) {
    const TextEncoding encoding = page_encoding(body, content_type);
    body.remove_prefix(mark_of(body, encoding).size());
    if (encoding == TextEncoding::utf8)
        return std::string(body);
    return utf16_to_utf8(body, encoding == TextEncoding::utf16be);
}

Result<std::optional<std::string>> scrub_body(std::string_view body,
                                              std::string_view content_type) {
    const TextEncoding encoding = page_encoding(body, content_type);
    const std::string_view mark = mark_of(body, encoding);
    // A page reads the bytes as UTF-8 whatever the label or mark says (fetch's text and json
    // do) and also as they say (XMLHttpRequest's text). Where those readings differ, a token
    // key in the one not rewritten would reach the page: such a body is refused.
    if (encoding != TextEncoding::utf8 && holds_token_key(body))
        return fail(kUnreadable);
    if (encoding == TextEncoding::utf8 && !plain_ascii(body)) {
        auto label = charset_of(content_type);
        if (label && !structure_kept(*label) && !utf16_label(*label)) {
            auto other = read_in_charset(body, *label);
            // Unreadable here, it may still read as a key-holding document on the page.
            if (!other ? body.find('"') != std::string_view::npos : holds_token_key(*other))
                return fail(kUnreadable);
        }
    }
    // UTF-8 is read where it lies; UTF-16 is read through its UTF-8 text.
    std::string decoded;
    std::string_view text = body.substr(mark.size());
    if (encoding != TextEncoding::utf8) {
        decoded = utf16_to_utf8(text, encoding == TextEncoding::utf16be);
        text = decoded;
    }
    if (!holds_token_key(text))
        return std::optional<std::string>();
    auto scrubbed = scrub_json(text);
    if (!scrubbed || !*scrubbed)
        return scrubbed;
    // Written back with its mark, so the page reads the rewritten body as it read the first.
    std::string out(mark);
    out += encoding == TextEncoding::utf8
               ? std::move(**scrubbed)
               : utf8_to_utf16(**scrubbed, encoding == TextEncoding::utf16be);
    return std::optional<std::string>(std::move(out));
}

}  // namespace harbex_desktop::proxy
