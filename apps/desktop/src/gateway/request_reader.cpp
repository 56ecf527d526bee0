/*
 * Collects one request while Beast's parser walks through it: the callbacks fill head_,
 * own_cookies_ and body_, and release hands the result over. Kept parts of the head are measured
 * against one running total, and a refusal reaches the parser through ec. Cookie values wait in
 * own_cookies_ until the header block ends, then enter head_ as a single field.
 */
#include "gateway/request_reader.hpp"

#include <boost/beast/http/error.hpp>
#include <stdexcept>
#include <utility>

#include "gateway/routing.hpp"

namespace harbex_desktop::proxy {

namespace http = boost::beast::http;

RequestReader::RequestReader(std::size_t kept_limit) : kept_limit_(kept_limit) {}

bool RequestReader::count(std::size_t bytes, boost::beast::error_code& ec) {
    // Comparing with the room left avoids a sum that could wrap, and the min keeps that room from
    // going below zero. With a limit of 100 and 90 kept, 10 more bytes fit and 11 are refused.
    if (bytes > kept_limit_ - std::min(kept_, kept_limit_)) {
        ec = http::error::header_limit;
        return false;
    }
    kept_ += bytes;
    return true;
}

void RequestReader::on_request_impl(http::verb method, boost::beast::string_view method_text,
                                    boost::beast::string_view target, int version,
                                    boost::beast::error_code& ec) {
    if (!count(method_text.size() + target.size() + 12, ec))
        return;
    try {
        head_.target(target);
        if (method != http::verb::unknown)
            head_.method(method);
        else
            head_.method_string(method_text);
    } catch (const std::length_error&) {
        ec = http::error::header_limit;
        return;
    }
    head_.version(version);
}

void RequestReader::on_field_impl(http::field name, boost::beast::string_view name_text,
                                  boost::beast::string_view value, boost::beast::error_code& ec) {
    if (name == http::field::cookie) {
        append_own_cookies(value, own_cookies_);
        // Bounds the buffer while headers still arrive; its bytes join the total only in
        // on_header_impl.
        if (own_cookies_.size() > kept_limit_)
            ec = http::error::header_limit;
        return;
    }
    if (!count(name_text.size() + value.size() + 4, ec))
        return;
    try {
        head_.insert(name, name_text, value);
    } catch (const std::length_error&) {
        ec = http::error::header_limit;
    }
}

void RequestReader::on_header_impl(boost::beast::error_code& ec) {
    if (own_cookies_.empty())
        return;
    if (count(own_cookies_.size() + 10, ec))
        head_.insert(http::field::cookie, own_cookies_);
}

std::size_t RequestReader::on_body_impl(boost::beast::string_view body, boost::beast::error_code&) {
    if (keep_body_)
        body_.append(body.data(), body.size());
    // The full size is reported even when the body is dropped, so the parser takes the bytes as
    // consumed.
    return body.size();
}

std::size_t RequestReader::on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                              boost::beast::error_code&) {
    if (keep_body_)
        body_.append(body.data(), body.size());
    return body.size();
}

RequestReader::Full RequestReader::release() {
    // Moves the stored parts out, so a reader yields its request only once.
    Full out(std::move(head_.base()));
    out.body() = std::move(body_);
    return out;
}

}  // namespace harbex_desktop::proxy
