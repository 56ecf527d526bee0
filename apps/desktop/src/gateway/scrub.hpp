#pragma once
// Keeping the session tokens out of the page: compressed reply bodies are decoded first, then
// "access_token" and "refresh_token" are removed from JSON at every depth, read in the
// encoding a page would read it in. Only a body that holds one of those keys is rewritten;
// every value that remains is written back exactly as the service wrote it, keys ascending.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace harbex_desktop::proxy {

inline constexpr std::size_t kDecodedLimit = 64u * 1024 * 1024;

// The body with its content codings undone, last applied first: gzip (x-gzip), deflate (zlib
// or raw), br, identity. An empty body is empty whatever the codings. Fails with "读取响应失败"
// for a coding it does not know or a corrupt body, "响应过大" past `limit` decoded bytes.
Result<std::string> decode_content(std::string_view body, std::string_view encoding,
                                   std::size_t limit = kDecodedLimit);

// Whether some string followed by a colon (an object's key, in JSON) reads "access_token" or
// "refresh_token" once its escapes are undone. A scan of the text alone, at any depth; a text
// that is not JSON may answer true.
bool holds_token_key(std::string_view bytes);

// The document without its token fields, written compactly, or nothing when the bytes are not
// one JSON document as a page's JSON.parse reads it: numbers of any size, surrogate escapes
// without a partner and bytes that are not UTF-8 inside strings are all read. Fails with
// "读取响应失败" for a document nested too deep to check.
Result<std::optional<std::string>> scrub_json(std::string_view bytes);

// How a page's XMLHttpRequest decodes a reply as text: a byte order mark decides, then the
// charset that `content_type` names; UTF-8 when it names none of UTF-16's labels.
enum class TextEncoding { utf8, utf16le, utf16be };
TextEncoding page_encoding(std::string_view body, std::string_view content_type);

// The text the page reads from `body`, without its byte order mark, as UTF-8. A UTF-8 body
// keeps its bytes (the scan and the reader take them so); in a UTF-16 one a surrogate without
// its partner or an odd last byte reads as U+FFFD, as the page's decoder reads them.
std::string page_text(std::string_view body, std::string_view content_type);

// UTF-16 read as UTF-8 piece by piece, as the page's decoder reads it: a surrogate without its
// partner and an odd last byte read as U+FFFD. A byte or a high surrogate at the end of a piece
// waits for the next one.
class Utf16Reader {
  public:
    explicit Utf16Reader(bool big) : big_(big) {}
    void feed(std::string_view in, std::string& out);
    void finish(std::string& out);  // the text is complete

  private:
    bool big_;
    int odd_ = -1;       // the first byte of a unit whose second is awaited
    unsigned high_ = 0;  // a high surrogate whose partner may follow
};

// The body without its token fields, in the encoding the page reads it in (a byte order mark
// kept), or nothing when no token key can be read from it as JSON: then it passes as sent.
// Errors as scrub_json.
Result<std::optional<std::string>> scrub_body(std::string_view body, std::string_view content_type);

}  // namespace harbex_desktop::proxy
