#include "gateway/echo_scan.hpp"

#include <string.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>

namespace harbex_desktop::proxy {
namespace {

// Bytes of the reading kept: a complete escape reaches back at most twelve bytes, and a chain of
// escapes that each complete the one before (a value encoded again and again, one character at
// a time) about three bytes a level, so over a thousand levels are undone.
constexpr std::size_t kWindow = 4096;
constexpr std::uint32_t kMissing = 0xFFFFFFFFu;
// A text from which on the C library's search beats one set up here.
constexpr std::size_t kLongText = 4096;
// The most bytes an unfinished escape may have read so far: "\\u" and three hex digits.
constexpr std::size_t kLongestOpen = 5;

constexpr std::array<signed char, 256> kHex = [] {
    std::array<signed char, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int c = 0; c < 10; ++c)
        table['0' + c] = static_cast<signed char>(c);
    for (int c = 0; c < 6; ++c) {
        table['a' + c] = static_cast<signed char>(10 + c);
        table['A' + c] = static_cast<signed char>(10 + c);
    }
    return table;
}();

// What a JSON escape of one letter stands for; 0 for none.
unsigned char simple_escape(unsigned char c) {
    switch (c) {
        case '"':
        case '\\':
        case '/':
            return c;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return 0;
    }
}

// A character that an escape begun before a token could take as its own: a hex digit, "u", or
// what may follow a backslash.
bool escape_tail(unsigned char c) {
    return kHex[c] >= 0 || c == 'u' || simple_escape(c) != 0;
}

}  // namespace

// The spellings searched for and the automaton that reads them all at once (Aho–Corasick over
// the bytes the tokens use). Built once per set of tokens on each thread: the tokens change
// only with a refresh.
struct EchoScan::Patterns {
    std::vector<std::string> tokens;
    // Each token without the front that an escape begun before it could take: then the rest
    // is still read as written. What remains is at least as long as the shortest token kept.
    std::vector<std::string> searched;
    std::size_t longest = 0;
    std::size_t shortest = 0;
    std::array<std::uint8_t, 256> byte_class{};
    std::uint32_t classes = 1;
    std::vector<std::uint32_t> next;  // state * classes + class
    std::vector<std::uint8_t> accepts;
    // Horspool's search for all of them at once, over a window as long as the shortest: how far
    // the window may move for its last byte, and whether that byte ends one's first window.
    std::array<std::uint8_t, 256> skip{};
    std::array<bool, 256> ends{};

    // Whether `text` holds one of them as it is. A long text is searched for each in turn with
    // the C library's search, whose setup a short one would not repay.
    bool inside(std::string_view text) const {
        const std::size_t m = shortest;
        if (m == 0 || text.size() < m)
            return false;
        if (text.size() > kLongText) {
            return std::any_of(searched.begin(), searched.end(), [text](const std::string& s) {
                return ::memmem(text.data(), text.size(), s.data(), s.size()) != nullptr;
            });
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t at = 0; at + m <= text.size();) {
            const unsigned char last = bytes[at + m - 1];
            if (ends[last]) {
                for (const auto& s : searched) {
                    if (at + s.size() <= text.size() &&
                        std::memcmp(bytes + at, s.data(), s.size()) == 0)
                        return true;
                }
            }
            at += skip[last];
        }
        return false;
    }

    explicit Patterns(const std::vector<std::string>& held) : tokens(held) {
        constexpr std::size_t kKeptAtLeast = 12;
        for (const auto& token : tokens) {
            std::size_t front = 0;
            while (front < token.size() && escape_tail(static_cast<unsigned char>(token[front])))
                ++front;
            const std::size_t keep_from =
                token.size() > kKeptAtLeast ? std::min(front, token.size() - kKeptAtLeast) : 0;
            searched.push_back(token.substr(keep_from));
            longest = std::max(longest, searched.back().size());
            shortest =
                shortest ? std::min(shortest, searched.back().size()) : searched.back().size();
        }
        for (const auto& s : searched) {
            for (unsigned char c : s) {
                if (!byte_class[c])
                    byte_class[c] = static_cast<std::uint8_t>(classes++);
            }
        }
        const std::size_t window = std::min<std::size_t>(shortest, 255);
        skip.fill(static_cast<std::uint8_t>(window));
        for (const auto& s : searched) {
            if (window == 0)
                break;
            ends[static_cast<unsigned char>(s[window - 1])] = true;
            for (std::size_t j = 0; j + 1 < window; ++j) {
                auto& k = skip[static_cast<unsigned char>(s[j])];
                k = std::min<std::uint8_t>(k, static_cast<std::uint8_t>(window - 1 - j));
            }
        }
        shortest = window;
        // The trie, then every missing step filled from the failure links, breadth first.
        next.assign(classes, kMissing);
        accepts.assign(1, 0);
        for (const auto& s : searched) {
            std::uint32_t at = 0;
            for (unsigned char c : s) {
                std::uint32_t& to = next[at * classes + byte_class[c]];
                if (to == kMissing) {
                    to = static_cast<std::uint32_t>(accepts.size());
                    accepts.push_back(0);
                    next.resize(next.size() + classes, kMissing);
                }
                at = next[at * classes + byte_class[c]];
            }
            if (!s.empty())
                accepts[at] = 1;
        }
        std::vector<std::uint32_t> fail(accepts.size(), 0);
        std::deque<std::uint32_t> order;
        for (std::uint32_t c = 0; c < classes; ++c) {
            std::uint32_t& to = next[c];
            if (to == kMissing) {
                to = 0;
            } else {
                order.push_back(to);
            }
        }
        while (!order.empty()) {
            const std::uint32_t at = order.front();
            order.pop_front();
            accepts[at] = accepts[at] | accepts[fail[at]];
            for (std::uint32_t c = 0; c < classes; ++c) {
                std::uint32_t& to = next[at * classes + c];
                const std::uint32_t via_fail = next[fail[at] * classes + c];
                if (to == kMissing) {
                    to = via_fail;
                } else {
                    fail[to] = via_fail;
                    order.push_back(to);
                }
            }
        }
    }
};

namespace {

// The thread's patterns for `tokens`, valid until the next call on this thread with others.
const std::shared_ptr<const EchoScan::Patterns>& patterns_for(
    const std::vector<std::string>& tokens) {
    thread_local std::shared_ptr<const EchoScan::Patterns> last;
    if (!last || last->tokens != tokens)
        last = std::make_shared<const EchoScan::Patterns>(tokens);
    return last;
}

}  // namespace

EchoScan::EchoScan(const std::vector<std::string>& tokens) : patterns_(patterns_for(tokens)) {}

EchoScan::~EchoScan() = default;

std::uint32_t EchoScan::top_state() const {
    return states_.empty() ? base_state_ : states_.back();
}

void EchoScan::put(unsigned char byte) {
    const Patterns& p = *patterns_;
    const std::uint32_t state = p.next[top_state() * p.classes + p.byte_class[byte]];
    if (p.accepts[state])
        found_ = true;
    if (read_.size() >= 2 * kWindow) {
        base_state_ = states_[kWindow - 1];
        read_.erase(read_.begin(), read_.begin() + kWindow);
        states_.erase(states_.begin(), states_.begin() + kWindow);
    }
    read_.push_back(byte);
    states_.push_back(state);
}

void EchoScan::pop(std::size_t count) {
    count = std::min(count, read_.size());
    read_.resize(read_.size() - count);
    states_.resize(states_.size() - count);
}

// A code point as the UTF-8 bytes a token's text would hold, each put as if read.
void EchoScan::put_utf8(unsigned cp) {
    if (cp < 0x80) {
        put(static_cast<unsigned char>(cp));
    } else if (cp < 0x800) {
        put(static_cast<unsigned char>(0xC0 | (cp >> 6)));
        put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        put(static_cast<unsigned char>(0xE0 | (cp >> 12)));
        put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
        put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    } else {
        put(static_cast<unsigned char>(0xF0 | (cp >> 18)));
        put(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
        put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
        put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    }
}

// Undoes every escape that the last byte completed, and what their results complete in turn.
void EchoScan::reduce() {
    for (;;) {
        const std::size_t n = read_.size();
        const unsigned char* r = read_.data();
        if (n >= 3 && r[n - 3] == '%' && kHex[r[n - 2]] >= 0 && kHex[r[n - 1]] >= 0) {
            const auto byte = static_cast<unsigned char>(kHex[r[n - 2]] * 16 + kHex[r[n - 1]]);
            pop(3);
            put(byte);
            continue;
        }
        if (n >= 2 && r[n - 2] == '\\') {
            if (const unsigned char undone = simple_escape(r[n - 1])) {
                pop(2);
                put(undone);
                continue;
            }
        }
        if (n >= 6 && r[n - 6] == '\\' && r[n - 5] == 'u' &&
            std::all_of(r + n - 4, r + n, [](unsigned char c) { return kHex[c] >= 0; })) {
            unsigned cp = 0;
            for (std::size_t i = n - 4; i < n; ++i)
                cp = cp * 16 + static_cast<unsigned>(kHex[r[i]]);
            pop(6);
            // A surrogate is kept as its three-byte form (as WTF-8 writes it), so that a low
            // one right after a high one still makes the pair; alone, neither is part of text
            // a token holds.
            const std::size_t m = read_.size();
            if (cp >= 0xDC00 && cp <= 0xDFFF && m >= 3 && read_[m - 3] == 0xED &&
                (read_[m - 2] & 0xF0) == 0xA0) {
                const unsigned high =
                    0xD000u | ((read_[m - 2] & 0x3Fu) << 6) | (read_[m - 1] & 0x3Fu);
                cp = 0x10000 + ((high - 0xD800) << 10) + (cp - 0xDC00);
                pop(3);
            }
            put_utf8(cp);
            continue;
        }
        return;
    }
}

void EchoScan::push(unsigned char byte) {
    put(byte);
    reduce();
}

// Whether one of the last bytes read may still begin an escape that bytes to come complete.
bool EchoScan::open_tail() const {
    const std::size_t n = read_.size();
    for (std::size_t i = n > kLongestOpen ? n - kLongestOpen : 0; i < n; ++i) {
        if (read_[i] == '%' || read_[i] == '\\')
            return true;
    }
    return false;
}

// A run without "%" and "\": past the few bytes that may complete an escape begun before it,
// nothing of it is ever undone, so it is only matched. A match inside it is searched for at
// memory speed; the automaton reads only what a match across either of its ends could use: its
// first bytes while a match begun before it is still alive, and its last bytes that could begin
// one (a token's letters, at most a token long).
void EchoScan::plain_run(std::string_view run) {
    std::size_t at = 0;
    while (at < run.size() && open_tail() && !found_)
        push(static_cast<unsigned char>(run[at++]));
    if (found_ || at == run.size())
        return;
    const Patterns& p = *patterns_;
    const std::uint32_t* next = p.next.data();
    const std::uint8_t* accepts = p.accepts.data();
    std::uint32_t state = top_state();
    read_.clear();
    states_.clear();
    std::string_view rest = run.substr(at);
    std::size_t i = 0;
    for (; i < rest.size() && state != 0; ++i) {
        state = next[state * p.classes + p.byte_class[static_cast<unsigned char>(rest[i])]];
        if (accepts[state]) {
            found_ = true;
            return;
        }
    }
    if (i < rest.size()) {
        rest.remove_prefix(i);
        if (p.inside(rest)) {
            found_ = true;
            return;
        }
        std::size_t from = rest.size();
        while (from > 0 && rest.size() - from < p.longest &&
               p.byte_class[static_cast<unsigned char>(rest[from - 1])] != 0)
            --from;
        state = 0;
        for (std::size_t k = from; k < rest.size(); ++k)
            state = next[state * p.classes + p.byte_class[static_cast<unsigned char>(rest[k])]];
    }
    base_state_ = state;
}

bool EchoScan::feed(std::string_view piece) {
    std::size_t at = 0;
    std::size_t percent = piece.find('%');
    std::size_t backslash = piece.find('\\');
    while (!found_ && at < piece.size()) {
        if (percent < at)
            percent = piece.find('%', at);
        if (backslash < at)
            backslash = piece.find('\\', at);
        const std::size_t escape = std::min(percent, backslash);
        const std::size_t end = std::min(escape, piece.size());
        plain_run(piece.substr(at, end - at));
        if (end == piece.size() || found_)
            break;
        at = end + escape_at(piece.substr(end));
    }
    return found_;
}

// The escape at the start of `rest`: when nothing before it is open, a complete one is undone at
// once, which is what reading it byte by byte comes to; otherwise its first byte is read.
std::size_t EchoScan::escape_at(std::string_view rest) {
    const auto byte = [rest](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    if (!open_tail()) {
        if (rest[0] == '%' && rest.size() >= 3 && kHex[byte(1)] >= 0 && kHex[byte(2)] >= 0) {
            push(static_cast<unsigned char>(kHex[byte(1)] * 16 + kHex[byte(2)]));
            return 3;
        }
        if (rest[0] == '\\' && rest.size() >= 2) {
            if (const unsigned char undone = simple_escape(byte(1))) {
                push(undone);
                return 2;
            }
            if (rest[1] == 'u' && rest.size() >= 6 &&
                std::all_of(rest.begin() + 2, rest.begin() + 6,
                            [](char c) { return kHex[static_cast<unsigned char>(c)] >= 0; })) {
                unsigned cp = 0;
                for (std::size_t i = 2; i < 6; ++i)
                    cp = cp * 16 + static_cast<unsigned>(kHex[byte(i)]);
                // A surrogate goes the long way, where its partner is looked for.
                if (cp < 0xD800 || cp > 0xDFFF) {
                    if (cp < 0x80)
                        push(static_cast<unsigned char>(cp));
                    else
                        put_utf8(cp);
                    return 6;
                }
            }
        }
    }
    push(byte(0));
    return 1;
}

bool scan_echoes(std::string_view text, const std::vector<std::string>& tokens) {
    if (tokens.empty())
        return false;
    // Without an escape anywhere the text has no other reading: each token is searched for as
    // the scan searches it, at memory speed, and the automaton is not run.
    // Decoding only shortens: a text shorter than every token has no reading that holds one
    // (most header values).
    const EchoScan::Patterns& patterns = *patterns_for(tokens);
    if (text.size() < patterns.shortest)
        return false;
    if (text.find('%') == std::string_view::npos && text.find('\\') == std::string_view::npos)
        return patterns.inside(text);
    EchoScan scan(tokens);
    return scan.feed(text);
}

}  // namespace harbex_desktop::proxy
