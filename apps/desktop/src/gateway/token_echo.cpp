#include "gateway/token_echo.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "gateway/scrub.hpp"

namespace harbex_desktop::proxy {
namespace {

// The service's tokens run to dozens of characters; the shortest kept here is still far from
// anything a reply says by chance.
constexpr std::size_t kShortestToken = 12;
// A spelling that still decodes after this many rounds is read no further; the rounds read so
// far are what a page that decodes as often could see.
constexpr int kRounds = 8;

bool holds_any(std::string_view text, const std::vector<std::string>& tokens) {
    return std::any_of(tokens.begin(), tokens.end(), [text](const std::string& token) {
        return text.find(token) != std::string_view::npos;
    });
}

}  // namespace

std::vector<std::string> held_tokens(const state::ShellState& state,
                                     const std::optional<std::string>& sent) {
    std::vector<std::string> tokens;
    auto keep = [&tokens](const std::string& value) {
        if (value.size() >= kShortestToken &&
            std::find(tokens.begin(), tokens.end(), value) == tokens.end())
            tokens.push_back(value);
    };
    if (sent)
        keep(*sent);
    if (auto now = state.vault.current()) {
        keep(now->access);
        keep(now->refresh);
    }
    return tokens;
}

bool echoes_token(std::string_view text, const std::vector<std::string>& tokens) {
    if (tokens.empty())
        return false;
    if (holds_any(text, tokens))
        return true;
    // Decoding only shortens: text with neither escape has no other reading.
    if (text.find('%') == std::string_view::npos && text.find('\\') == std::string_view::npos)
        return false;
    // Each round undoes the JSON escapes, then the percent-encoding, and reads both results:
    // either order of the two spellings comes undone within two rounds.
    std::string current(text);
    for (int round = 0; round < kRounds; ++round) {
        std::string unescaped = json_unescaped(current);
        if (unescaped != current && holds_any(unescaped, tokens))
            return true;
        std::string decoded = text::percent_decode(unescaped);
        if (decoded == current)
            return false;
        if (holds_any(decoded, tokens))
            return true;
        current = std::move(decoded);
    }
    return false;
}

bool echoes_token(const http::Headers& headers, const std::vector<std::string>& tokens) {
    return std::any_of(headers.begin(), headers.end(),
                       [&tokens](const http::Header& h) { return echoes_token(h.value, tokens); });
}

}  // namespace harbex_desktop::proxy
