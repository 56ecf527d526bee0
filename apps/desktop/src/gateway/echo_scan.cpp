#include "gateway/echo_scan.hpp"

#include <string.h>

#include <algorithm>
#include <array>
#include <deque>

namespace harbex_desktop::proxy {
namespace {

// Bytes of the reading kept: a complete escape reaches back at most twelve bytes, and a chain of
// escapes that each complete the one before (a value encoded again and again, one character at
// a time) about three bytes a level, so over a thousand levels are undone.
constexpr std::size_t kWindow = 4096;
// Around a long run without escapes: bytes read one by one at each end, beyond the longest
// token, so that an escape just before it and a match across either end are seen.
constexpr std::size_t kEdge = 16;
constexpr std::uint32_t kMissing = 0xFFFFFFFFu;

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

bool holds(std::string_view text, std::string_view pattern) {
    return ::memmem(text.data(), text.size(), pattern.data(), pattern.size()) != nullptr;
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
    std::array<std::uint8_t, 256> byte_class{};
    std::uint32_t classes = 1;
    std::vector<std::uint32_t> next;  // state * classes + class
    std::vector<bool> accepts;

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
        }
        for (const auto& s : searched) {
            for (unsigned char c : s) {
                if (!byte_class[c])
                    byte_class[c] = static_cast<std::uint8_t>(classes++);
            }
        }
        // The trie, then every missing step filled from the failure links, breadth first.
        next.assign(classes, kMissing);
        accepts.assign(1, false);
        for (const auto& s : searched) {
            std::uint32_t at = 0;
            for (unsigned char c : s) {
                std::uint32_t& to = next[at * classes + byte_class[c]];
                if (to == kMissing) {
                    to = static_cast<std::uint32_t>(accepts.size());
                    accepts.push_back(false);
                    next.resize(next.size() + classes, kMissing);
                }
                at = next[at * classes + byte_class[c]];
            }
            if (!s.empty())
                accepts[at] = true;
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
            accepts[at] = accepts[at] || accepts[fail[at]];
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

std::shared_ptr<const EchoScan::Patterns> patterns_for(const std::vector<std::string>& tokens) {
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
                put(static_cast<unsigned char>(0xF0 | (cp >> 18)));
                put(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
                put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
                put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
            } else if (cp < 0x80) {
                put(static_cast<unsigned char>(cp));
            } else if (cp < 0x800) {
                put(static_cast<unsigned char>(0xC0 | (cp >> 6)));
                put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
            } else {
                put(static_cast<unsigned char>(0xE0 | (cp >> 12)));
                put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
                put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
            }
            continue;
        }
        return;
    }
}

void EchoScan::push(unsigned char byte) {
    put(byte);
    reduce();
}

// A run without "%" and "\": read as written. A long one is searched at memory speed; only its
// two ends go through the automaton.
void EchoScan::plain_run(std::string_view run) {
    const std::size_t edge = patterns_->longest + kEdge;
    if (run.size() <= 2 * edge) {
        for (char c : run)
            push(static_cast<unsigned char>(c));
        return;
    }
    for (std::size_t i = 0; i < edge; ++i)
        push(static_cast<unsigned char>(run[i]));
    if (found_)
        return;
    for (const auto& s : patterns_->searched) {
        if (holds(run, s)) {
            found_ = true;
            return;
        }
    }
    // Nothing before the run can be taken by an escape any more, and the state after it is
    // that of its last bytes alone.
    read_.clear();
    states_.clear();
    base_state_ = 0;
    for (std::size_t i = run.size() - edge; i < run.size(); ++i)
        push(static_cast<unsigned char>(run[i]));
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
        push(static_cast<unsigned char>(piece[end]));
        at = end + 1;
    }
    return found_;
}

bool scan_echoes(std::string_view text, const std::vector<std::string>& tokens) {
    if (tokens.empty())
        return false;
    // Without an escape anywhere the text has no other reading: each token is searched for as
    // the scan searches it, at memory speed, and the automaton is not run.
    auto patterns = patterns_for(tokens);
    if (text.find('%') == std::string_view::npos && text.find('\\') == std::string_view::npos)
        return std::any_of(patterns->searched.begin(), patterns->searched.end(),
                           [text](const std::string& s) { return holds(text, s); });
    EchoScan scan(tokens);
    return scan.feed(text);
}

}  // namespace harbex_desktop::proxy
