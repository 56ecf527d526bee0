#pragma once
// A reply body's content codings undone as the body arrives (gzip or x-gzip, deflate in its
// zlib or raw form, br, identity), last applied first, so that what a streamed reply says can be
// read without holding it. The whole-body decoding of the scrub is the same steps at once.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace harbex_desktop::proxy {

class ContentStream {
  public:
    // Where the decoded bytes go, in order; valid only during the call. False stops the
    // decoding: the stream is then unreadable.
    using Sink = std::function<bool(std::string_view)>;

    // `encoding` is the reply's Content-Encoding value (empty: none). A coding this gateway
    // does not know makes the stream unreadable from the start.
    ContentStream(std::string_view encoding, Sink sink);
    ~ContentStream();
    ContentStream(const ContentStream&) = delete;
    ContentStream& operator=(const ContentStream&) = delete;

    // False once the bytes cannot be decoded (a corrupt body, an unknown coding).
    bool feed(std::string_view bytes);
    // The body is complete: false when a coding did not reach its end.
    bool finish();
    bool unreadable() const { return unreadable_; }

    class Stage;

  private:
    std::vector<std::unique_ptr<Stage>> stages_;  // the first undoes the coding applied last
    Sink sink_;
    bool unreadable_ = false;
};

}  // namespace harbex_desktop::proxy
