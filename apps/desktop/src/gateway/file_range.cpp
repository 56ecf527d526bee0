/*
 * Answers a request for a picked file in two steps: the query string yields the token, and the
 * shell state opens the file behind it and settles the status and byte range. The opened status
 * then selects the reply: a complete error text, or just a head with the open file handed back for
 * the caller to send. Nothing is read from the file here.
 */
#include "gateway/file_range.hpp"

#include "core/text.hpp"
#include "gateway/header_rules.hpp"

namespace harbex_desktop::proxy {

Result<TokenQuery> parse_token_query(std::optional<std::string_view> query) {
    std::optional<std::string> token;
    std::string_view rest = query.value_or("");
    while (!rest.empty()) {
        auto amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty())
            continue;
        auto eq = pair.find('=');
        // The key is decoded before it is compared, so "%74oken=a" counts as `token` too, also
        // towards the duplicate check.
        std::string key = text::percent_decode(pair.substr(0, eq), true);
        if (key != "token")
            continue;
        if (token)
            return fail("duplicate field `token`");
        // A bare "token" without "=" gives an empty token, which still counts as present.
        token = text::percent_decode(
            eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    }
    if (!token)
        return fail("missing field `token`");
    return TokenQuery{std::move(*token)};
}

ShellFileAnswer shell_file(state::ShellState& state, std::optional<std::string_view> query,
                           std::optional<std::string_view> range_header) {
    auto parsed = parse_token_query(query);
    if (!parsed)
        return {text_reply(400, "Failed to deserialize query string: " + parsed.error()), {}};
    // A range header that is not plain header text is treated as absent, not as an error.
    std::optional<std::string_view> range;
    if (range_header && valid_header_text(*range_header))
        range = range_header;
    auto opened = state.open_local(parsed->token, range);
    switch (opened.status) {
        case 416:
            return {Reply{416,
                          {{"content-range", "bytes */" + std::to_string(opened.total)}},
                          "范围无效"},
                    {}};
        case 200:
        case 206: {
            Reply head{opened.status,
                       {{"content-type", "application/octet-stream"},
                        {"accept-ranges", "bytes"},
                        {"cache-control", "no-store"},
                        {"content-length", std::to_string(opened.end - opened.start)}},
                       {}};
            // `end` is exclusive and content-range is inclusive: start 0, end 100, total 1000
            // gives "bytes 0-99/1000" with content-length 100. An empty range is left out because
            // `end - 1` would name a byte before `start`.
            if (opened.status == 206 && opened.total != 0 && opened.end > opened.start) {
                head.headers.push_back({"content-range", "bytes " + std::to_string(opened.start) +
                                                             "-" + std::to_string(opened.end - 1) +
                                                             "/" + std::to_string(opened.total)});
            }
            return {std::move(head), std::move(opened)};
        }
        default:
            return {bare_reply(404, "文件不存在"), {}};
    }
}

}  // namespace harbex_desktop::proxy
