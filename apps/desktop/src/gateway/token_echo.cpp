/*
 * Gathers the session's token values and looks for them in header values, whole bodies and
 * streamed bodies. Whole text goes through one scan. A streamed piece passes from `feed` through
 * the content decoder, which calls back into `Readers::read`; from there it reaches a scan of the
 * raw bytes and, for UTF-16, a second scan of the converted text. `finish` must follow the last
 * piece, since short bodies and leftover text are checked there.
 */
#include "gateway/token_echo.hpp"

#include <algorithm>
#include <utility>

#include "gateway/content_stream.hpp"
#include "gateway/echo_scan.hpp"
#include "gateway/scrub.hpp"

namespace harbex_desktop::proxy {
namespace {

// The service's tokens run to dozens of characters; the shortest kept here is still far from
// anything a reply says by chance.
constexpr std::size_t kShortestToken = 12;

}  // namespace

std::vector<std::string> held_tokens(const state::ShellState& state,
                                     const std::optional<std::string>& sent) {
    std::vector<std::string> tokens;
    tokens.reserve(3);
    // The vault's copy is this call's own: its strings move in rather than being copied again.
    auto keep = [&tokens](std::string&& value) {
        // When the request went out with the access token the vault still holds, that value
        // arrives twice and is kept once; after a change of token both stay.
        if (value.size() >= kShortestToken &&
            std::find(tokens.begin(), tokens.end(), value) == tokens.end())
            tokens.push_back(std::move(value));
    };
    if (sent)
        keep(std::string(*sent));
    if (auto now = state.vault.current()) {
        keep(std::move(now->access));
        keep(std::move(now->refresh));
    }
    return tokens;
}

bool echoes_token(std::string_view text, const std::vector<std::string>& tokens) {
    return scan_echoes(text, tokens);
}

bool echoes_token(const http::Headers& headers, const std::vector<std::string>& tokens) {
    return std::any_of(headers.begin(), headers.end(),
                       [&tokens](const http::Header& h) { return echoes_token(h.value, tokens); });
}

bool body_echoes_token(std::string_view body, std::string_view content_type,
                       const std::vector<std::string>& tokens) {
    if (page_encoding(body, content_type) == TextEncoding::utf8)
        return echoes_token(body, tokens);
    // The converted text shows a token written in UTF-16, the raw bytes one written in plain ASCII
    // whatever the declared encoding.
    return echoes_token(page_text(body, content_type), tokens) || echoes_token(body, tokens);
}

// The decoded bytes are read as they are and, once their first bytes tell UTF-16, as the text
// the page decodes from them too.
struct StreamedEchoCheck::Readers {
    // The decoder's callback holds `this`, so a `Readers` must stay at one address; the owner
    // keeps it behind a pointer.
    Readers(const std::vector<std::string>& tokens, const http::Headers& headers)
        : type(http::find_header(headers, "content-type").value_or("")),
          bytes(tokens),
          text(tokens),
          decoded(http::find_header(headers, "content-encoding").value_or(""),
                  [this](std::string_view piece) { return read(piece); }) {}

    bool read(std::string_view piece) {
        if (!decided) {
            start.append(piece);
            // A first piece of one byte is held and passes; if four more follow, all five are read
            // together.
            if (start.size() < 3)
                return true;
            decide();
            return read_decided(std::exchange(start, {}));
        }
        return read_decided(piece);
    }

    void decide() {
        decided = true;
        const TextEncoding encoding = page_encoding(start, type);
        if (encoding != TextEncoding::utf8)
            utf16.emplace(encoding == TextEncoding::utf16be);
    }

    bool read_decided(std::string_view piece) {
        // The scans return true on a find, while this function returns true to go on.
        if (bytes.feed(piece))
            return false;
        if (utf16) {
            // Emptied before each conversion, so the scan gets no character twice.
            converted.clear();
            utf16->feed(piece, converted);
            if (text.feed(converted))
                return false;
        }
        return true;
    }

    bool finish() {
        // A body of under three decoded bytes, even an empty one, is still undecided here.
        if (!decided) {
            decide();
            if (!read_decided(std::exchange(start, {})))
                return false;
        }
        if (utf16) {
            converted.clear();
            utf16->finish(converted);
            if (text.feed(converted))
                return false;
        }
        return true;
    }

    std::string type;
    EchoScan bytes;
    EchoScan text;
    std::optional<Utf16Reader> utf16;
    std::string converted;
    std::string start;  // the first decoded bytes, until they tell the encoding
    bool decided = false;
    ContentStream decoded;
};

StreamedEchoCheck::StreamedEchoCheck(const std::vector<std::string>& tokens,
                                     const http::Headers& headers)
    : readers_(std::make_unique<Readers>(tokens, headers)) {}

StreamedEchoCheck::~StreamedEchoCheck() = default;

bool StreamedEchoCheck::feed(std::string_view piece) {
    return readers_->decoded.feed(piece);
}

bool StreamedEchoCheck::finish() {
    // The decoder finishes first; if the coding did not end, the scans' own finish is skipped and
    // the result is false.
    return readers_->decoded.finish() && readers_->finish();
}

}  // namespace harbex_desktop::proxy
