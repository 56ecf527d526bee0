#pragma once
// One libcurl easy transfer set up the shell's way. The blocking client and the gateway's
// event-driven upstream lanes both build their transfers here, so every request the shell
// sends follows the same rules (see http_client.hpp) whichever loop drives it.

#include <curl/curl.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"

namespace harbex_desktop::http::easy {

// The request's header lines in curl's form; freed with the transfer.
class HeaderList {
  public:
    HeaderList() = default;
    ~HeaderList();
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    bool add(const std::string& line);
    curl_slist* get() const { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

// Per-transfer state shared with curl's callbacks. The head is collected here; `on_head` runs
// once it is complete (interim 1xx heads are skipped).
struct Transfer {
    const Request* request = nullptr;
    std::function<bool(const ResponseHead&)> on_head;
    std::function<bool(std::string_view)> on_chunk;  // used by the default write callback
    ResponseHead head;
    bool head_done = false;
    bool cancelled = false;
    HeaderList headers;
    char error[CURL_ERROR_SIZE] = {0};
};

// The request's header lines and method: a line break, a NUL or a bad name is refused.
Status check_request(const Request& request);
// Whether the request carries a body (even an empty one, for POST, PUT and PATCH), and which.
bool has_body(const Request& request);
const std::string& body_of(const Request& request);

// Checks the request (header lines, method) and sets every option on `c`: URL, protocols,
// HTTP/1.1, no redirects, no proxy, timeouts, no content decoding, TLS checks, the header
// lines with curl's own defaults removed, the callbacks and the body. `t` and `request` must
// outlive the transfer. The write callback feeds `t.on_chunk`; a caller may replace it.
Status configure(CURL* c, const Settings& settings, const Request& request, Transfer& t);

// What a finished transfer answers: the head, or the library's description of the failure
// ("已取消" when a callback gave up).
Result<ResponseHead> outcome(CURLcode rc, Transfer& t);

}  // namespace harbex_desktop::http::easy
