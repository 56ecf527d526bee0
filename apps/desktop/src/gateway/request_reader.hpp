#pragma once
// The parser of the page's requests: the head into a request of its own, the Cookie headers
// reduced to the gateway's own cookie as they are read, and on demand the body into a string.
//
// Cookies are kept per host, not per port, so whatever other pages set for the app's host (up to
// what a browser sends for a full cookie jar) arrives with every request of the app: those
// cookies are dropped before they count against the head's limit, so they can never make the
// app's requests fail. The rest of the head keeps the limit it had.

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <string>

namespace harbex_desktop::proxy {

class RequestReader : public boost::beast::http::basic_parser<true> {
  public:
    using Head = boost::beast::http::request<boost::beast::http::empty_body>;
    using Full = boost::beast::http::request<boost::beast::http::string_body>;

    // `kept_limit`: the bytes of the head once foreign cookies are gone. The raw head's limit
    // is the parser's own `header_limit`.
    explicit RequestReader(std::size_t kept_limit);

    Head& get() { return head_; }
    const Head& get() const { return head_; }
    // From now on the body is kept, up to the parser's `body_limit`.
    void keep_body() { keep_body_ = true; }
    // The head and the body read so far, taken out of the reader.
    Full release();

  private:
    void on_request_impl(boost::beast::http::verb method, boost::beast::string_view method_text,
                         boost::beast::string_view target, int version,
                         boost::beast::error_code& ec) override;
    void on_response_impl(int, boost::beast::string_view, int, boost::beast::error_code&) override {
    }
    void on_field_impl(boost::beast::http::field name, boost::beast::string_view name_text,
                       boost::beast::string_view value, boost::beast::error_code& ec) override;
    void on_header_impl(boost::beast::error_code& ec) override;
    void on_body_init_impl(const boost::optional<std::uint64_t>&,
                           boost::beast::error_code&) override {}
    std::size_t on_body_impl(boost::beast::string_view body, boost::beast::error_code& ec) override;
    void on_chunk_header_impl(std::uint64_t, boost::beast::string_view,
                              boost::beast::error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                   boost::beast::error_code& ec) override;
    void on_finish_impl(boost::beast::error_code&) override {}

    // Counts `bytes` against the kept head's limit; false (and `ec` set) past it.
    bool count(std::size_t bytes, boost::beast::error_code& ec);

    std::size_t kept_limit_;
    std::size_t kept_ = 0;
    Head head_;
    std::string own_cookies_;
    std::string body_;
    bool keep_body_ = false;
};

}  // namespace harbex_desktop::proxy
