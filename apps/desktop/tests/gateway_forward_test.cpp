// API forwarding through a real gateway to the loopback service fixture: what the service
// receives, what the page gets back, streaming, the token scrub and the 401 refresh.

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <zlib.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "gateway/forward.hpp"
#include "gateway/header_rules.hpp"
#include "gateway/quiet_trim.hpp"
#include "gateway/scrub.hpp"
#include "support/gateway_fixture.hpp"
#include "support/http_fixture.hpp"
#include "sync/sync_gate.hpp"

using namespace harbex_desktop;
using harbex_test::Fault;
using harbex_test::GatewayHarness;
using harbex_test::GatewaySetup;
using harbex_test::gzip;
using harbex_test::HttpFixture;
using harbex_test::HttpRequest;
using harbex_test::ReceivedRequest;
using FixtureReply = harbex_test::Reply;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

GatewaySetup against(const HttpFixture& service,
                     std::optional<session::Tokens> tokens = session::Tokens{"old", "r1"}) {
    GatewaySetup s;
    s.api_origin = service.url();
    s.tokens = std::move(tokens);
    return s;
}

std::string brotli(const std::string& text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                          text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

std::string zlib_of(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
    out.resize(size);
    return out;
}

// `utf8` in UTF-16 of the given byte order, by the system's converter.
std::string utf16(const std::string& utf8, bool big) {
    iconv_t cd = iconv_open(big ? "UTF-16BE" : "UTF-16LE", "UTF-8");
    std::string out(utf8.size() * 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* to = out.data();
    std::size_t in_left = utf8.size(), out_left = out.size();
    iconv(cd, &in, &in_left, &to, &out_left);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

const std::string kLittleMark = "\xFF\xFE";
const std::string kBigMark = "\xFE\xFF";

const std::string kRefreshOk =
    R"({"code":0,"message":"","data":{"access_token":"new","refresh_token":"r2"}})";

void script_refresh(HttpFixture& service, const std::string& reply = kRefreshOk) {
    service.on("POST", "/harbex/api/v1/auth/refresh", FixtureReply::json(200, reply));
}

std::size_t refreshes(const HttpFixture& service) {
    return service.requests("POST", "/harbex/api/v1/auth/refresh").size();
}

}  // namespace

TEST(GatewayRules, HopByHopOfficeProxyAndClassification) {
    for (const char* hop : {"TE", "Trailers", "connection", "Keep-Alive", "transfer-encoding",
                            "Upgrade", "proxy-authenticate", "Proxy-Authorization"})
        EXPECT_TRUE(proxy::is_hop(hop)) << hop;
    EXPECT_FALSE(proxy::is_hop("trailer"));
    EXPECT_FALSE(proxy::is_hop("cookie"));

    EXPECT_TRUE(proxy::is_office_proxy("/harbex/api/v1/office-proxy"));
    EXPECT_TRUE(proxy::is_office_proxy("https://h/harbex/api/v1/office-proxy/doc?x=1"));
    EXPECT_FALSE(proxy::is_office_proxy("/harbex/api/v1/office-proxyx"));
    EXPECT_FALSE(proxy::is_office_proxy("/harbex/api/v1/files?next=/api/v1/office-proxy/"));

    using H = http::Headers;
    struct Case {
        H headers;
        bool whole;
    };
    const std::vector<Case> cases = {
        {{{"Content-Type", "APPLICATION/JSON; charset=UTF-8"}}, true},
        {{{"content-type", "image/svg+xml"}, {"content-length", "99999999"}}, true},
        {{{"content-type", "text/html"}}, true},
        {{{"content-type", "application/octet-stream"}, {"content-length", "8388608"}}, true},
        {{{"content-type", "application/octet-stream"}, {"content-length", "8388609"}}, false},
        {{{"content-type", "application/octet-stream"}}, false},
        {{}, true},
        {{{"content-length", "9999999999"}}, false},
        // A file's content streams, whatever its type and size.
        {{{"content-type", "application/json"}, {"Content-Disposition", "attachment"}}, false},
        {{{"content-length", "5"}, {"content-disposition", "inline"}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proxy::read_whole(c.headers), c.whole);

    const std::string gw = "http://127.0.0.1:17321";
    struct Move {
        std::string in;
        std::optional<std::string> out;
    };
    const std::vector<Move> moves = {
        {"/harbex/api/v1/office-proxy/a", "/harbex/api/v1/office-proxy/a"},
        {"  /x  ", "/x"},
        {"https://cloud.example/harbex/api/v1/office-proxy/doc?id=1#frag",
         gw + "/harbex/api/v1/office-proxy/doc?id=1"},
        {"//cloud.example/harbex/api/v1/office-proxy/doc", gw + "/harbex/api/v1/office-proxy/doc"},
        {"https://cloud.example/other?x", "https://cloud.example/other?x"},
        {"bad\x01value", std::nullopt},
    };
    for (const auto& m : moves)
        EXPECT_EQ(proxy::rewritten_location(m.in, gw), m.out) << m.in;
}

TEST(GatewayScrub, RemovesTokenFieldsAndKeepsEverythingElse) {
    auto scrubbed = proxy::scrub_json(
        R"( {"z":1,"data":{"access_token":"a","list":[{"refresh_token":"r","keep":"k"},2],)"
        R"("Access_Token":"kept"},"big":123456789012345678901234567890,"f":1.50,"neg":-0,)"
        R"("u":18446744073709551615,"s":"\u00e9\n","a":true,"a":false} )");
    ASSERT_TRUE(scrubbed.ok());
    ASSERT_TRUE(*scrubbed);
    EXPECT_EQ(**scrubbed,
              R"({"a":false,"big":123456789012345678901234567890,"data":{"Access_Token":"kept",)"
              R"("list":[{"keep":"k"},2]},"f":1.50,"neg":-0,"s":"\u00e9\n",)"
              R"("u":18446744073709551615,"z":1})");
    // A key spelled with escapes is still the token's key; what remains keeps its escapes.
    EXPECT_EQ(**proxy::scrub_json(R"({"access\u005ftoken":"x","b":"\ud83d\ude00","c":"q\"\\"})"),
              R"({"b":"\ud83d\ude00","c":"q\"\\"})");
    for (std::string_view bad :
         {"\"a\tb\"", "[01]", "[1.]", "[-]", "{\"a\" 1}", "[1,]", R"("\x")", R"("\u12")"})
        EXPECT_FALSE(*proxy::scrub_json(bad)) << bad;
    EXPECT_FALSE(*proxy::scrub_json("not json"));
    EXPECT_FALSE(*proxy::scrub_json("{} {}"));
    EXPECT_EQ(**proxy::scrub_json("[]"), "[]");
    EXPECT_FALSE(proxy::scrub_json(std::string(100000, '[')).ok());
}

// What a page's JSON.parse reads, the scrub reads too, and removes the token fields from.
TEST(GatewayScrub, ReadsWhatThePageReads) {
    struct Case {
        std::string body;
        std::string scrubbed;
    };
    const std::vector<Case> cases = {
        {R"({"n":1e999,"access_token":"t"})", R"({"n":1e999})"},
        {R"({"n":-1E+400,"m":[2e-999]})", R"({"m":[2e-999],"n":-1E+400})"},
        {R"({"s":"\ud800","refresh_token":"t"})", R"({"s":"\ud800"})"},
        {R"({"s":"\udc00x","\ud800":1,"access_token":"t"})", R"({"s":"\udc00x","\ud800":1})"},
        {"{\"s\":\"\xC0\xAF\xFF\",\"access_token\":\"t\"}", "{\"s\":\"\xC0\xAF\xFF\"}"},
        {"\xEF\xBB\xBF{\"access_token\":\"t\",\"k\":1}", R"({"k":1})"},
    };
    for (const auto& c : cases) {
        auto got = proxy::scrub_json(c.body);
        ASSERT_TRUE(got.ok()) << c.body;
        ASSERT_TRUE(*got) << c.body;
        EXPECT_EQ(**got, c.scrubbed);
    }
}

TEST(GatewayScrub, FindsTokenKeysAtAnyDepthAndOnlyAsKeys) {
    const std::string deep = std::string(100000, '[') + R"({"refresh_token":1})";
    struct Case {
        std::string body;
        bool holds;
    };
    const std::vector<Case> cases = {
        {R"({"access_token":1})", true},
        {"{ \"a\" : [ {\"refresh_token\" \r\n\t:1} ] }", true},
        {R"({"\u0061ccess_token":1})", true},
        {R"({"access\u005Ftoken":1})", true},
        {deep, true},
        {R"(["access_token"])", false},
        {R"({"x":"access_token"})", false},
        {R"({"x":"\"access_token\":1"})", false},
        {R"({"access_tokens":1,"Access_Token":2,"refresh-token":3})", false},
        {R"({"x":"\\","access_token":1})", true},
        // Quotes after an odd run of backslashes are escaped, after an even one they close.
        {R"({"x\"access_token":1})", false},
        {R"({"a\\\"b":1,"refresh_token":2})", true},
        {R"({"a\\":"access_token","b":1})", false},
        {R"({"token":1,"my_token_count":2})", false},
        {"", false},
        {"\"access_token", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proxy::holds_token_key(c.body), c.holds) << c.body.substr(0, 80);
}

// A page's XMLHttpRequest reads a body as UTF-16 by its byte order mark, or by the charset its
// content type names: a token key it would read there is removed, in the body's own encoding.
TEST(GatewayScrub, ReadsUtf16AsThePageDecodesIt) {
    const std::string with = R"({"access_token":"T","k":"\u00e9 é😀","d":{"refresh_token":1}})";
    const std::string without = R"({"d":{},"k":"\u00e9 é😀"})";  // written back keys ascending
    const std::string plain = R"({ "z": "access_token", "k": "é😀" })";
    const std::string lone_unit = std::string("\x00\xD8", 2);  // U+D800 alone, little-endian
    struct Case {
        std::string name, body, content_type;
        std::optional<std::string> scrubbed;  // nothing: the body passes as sent
    };
    const std::vector<Case> cases = {
        {"LE mark, token", kLittleMark + utf16(with, false), "",
         kLittleMark + utf16(without, false)},
        {"BE mark, token", kBigMark + utf16(with, true), "application/json",
         kBigMark + utf16(without, true)},
        {"LE mark, no token", kLittleMark + utf16(plain, false), "", std::nullopt},
        {"BE mark, no token", kBigMark + utf16(plain, true), "", std::nullopt},
        {"declared utf-16", utf16(with, false), "application/json; charset=utf-16",
         utf16(without, false)},
        {"declared quoted UTF-16BE", utf16(with, true), "text/plain;Charset=\"UTF-16BE\"",
         utf16(without, true)},
        {"declared unicode, no token", utf16(plain, false), "application/json;charset=unicode",
         std::nullopt},
        {"escaped key", kLittleMark + utf16(R"({"\u0061ccess_token":1,"a":2})", false), "",
         kLittleMark + utf16(R"({"a":2})", false)},
        {"lone surrogate reads as U+FFFD",
         kLittleMark + utf16(R"({"s":")", false) + lone_unit +
             utf16(R"(","access_token":1})", false),
         "", kLittleMark + utf16("{\"s\":\"\uFFFD\"}", false)},
        {"not JSON", kLittleMark + utf16(R"(x {"access_token":1})", false), "", std::nullopt},
        // The mark wins over the charset named.
        {"UTF-8 mark, declared utf-16", "\xEF\xBB\xBF" + with, "application/json; charset=utf-16",
         "\xEF\xBB\xBF" + without},
        {"BE mark, declared utf-16le", kBigMark + utf16(with, true), "text/json; charset=utf-16le",
         kBigMark + utf16(without, true)},
        {"UTF-16 bytes declared utf-8", utf16(with, false), "application/json; charset=utf-8",
         std::nullopt},
        {"UTF-8 declared latin1", with, "application/json; charset=latin1", without},
    };
    for (const auto& c : cases) {
        auto got = proxy::scrub_body(c.body, c.content_type);
        ASSERT_TRUE(got.ok()) << c.name;
        EXPECT_EQ(*got, c.scrubbed) << c.name;
    }
    // What the page reads is what the scan reads.
    EXPECT_EQ(proxy::page_text(kBigMark + utf16(with, true), ""), with);
    EXPECT_EQ(proxy::page_text(utf16("ab", false) + "c", "text/plain; charset=utf-16"), "ab\uFFFD");
    const std::string deep =
        std::string(600, '[') + R"({"access_token":1})" + std::string(600, ']');
    EXPECT_FALSE(proxy::scrub_body(kLittleMark + utf16(deep, false), "").ok());
}

// Where the bytes and their label disagree the page may read them either way (fetch always as
// UTF-8, XMLHttpRequest as the mark or the charset says): a token key in any of those readings
// that the scrub cannot rewrite in all of them refuses the body.
TEST(GatewayScrub, RefusesBodiesWhoseReadingsDisagree) {
    const std::string with = R"({"access_token":"T","a":1})";
    const std::string gbk_with = "{\"s\":\"\xC4\xE3\",\"access_token\":\"T\"}";
    const std::string gbk_hidden = "{\"s\":\"\x81\\\",\"access_token\":\"T\"}";
    struct Case {
        std::string name, body, content_type;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"UTF-8 labelled utf-16", with, "application/json; charset=utf-16", true},
        {"UTF-8 after a little-endian mark", kLittleMark + with, "application/json", true},
        {"UTF-8 after a big-endian mark", kBigMark + with, "application/json; charset=utf-8", true},
        {"UTF-8 labelled utf-16be, no token", R"({"a":1})", "application/json; charset=utf-16be",
         false},
        {"GBK with a token key", gbk_with, "application/json; charset=gbk", true},
        // In GBK the backslash is the second byte of a character: the key is a key there.
        {"GBK hiding a key from UTF-8", gbk_hidden, "application/json; charset=gbk", true},
        {"unknown charset, non-ASCII, quotes", "{\"s\":\"\xC4\"}", "text/plain; charset=x-nope",
         true},
        {"GBK without a token", "{\"s\":\"\xC4\xE3\"}", "application/json; charset=gbk", false},
        {"ISO-2022-JP, no token", "{\"s\":\"\x1B$B\x30\x21\x1B(B\"}",
         "application/json; charset=iso-2022-jp", false},
        // Left in its two-byte mode, the rest cannot be read here as the page may read it.
        {"ISO-2022-JP left in two-byte mode", "{\"s\":\"\x1B$B\"}",
         "application/json; charset=iso-2022-jp", true},
    };
    for (const auto& c : cases) {
        auto got = proxy::scrub_body(c.body, c.content_type);
        EXPECT_EQ(!got.ok(), c.refused) << c.name;
        if (!got.ok()) {
            EXPECT_EQ(got.error(), "读取响应失败") << c.name;
        }
    }
    // Pure ASCII reads alike in every charset a page decodes: scrubbed as usual.
    auto ascii = proxy::scrub_body(with, "application/json; charset=gbk");
    ASSERT_TRUE(ascii.ok());
    EXPECT_EQ(*ascii, std::optional<std::string>(R"({"a":1})"));
}

// Through the gateway: refused with 502, and a transfer coding the reader does not undo never
// reaches the page raw with its name dropped.
TEST(GatewayForward, RefusesDisagreeingCharsetsAndUnknownTransferCodings) {
    HttpFixture service;
    FixtureReply labelled;
    labelled.body = R"({"access_token":"T"})";
    labelled.headers = {{"Content-Type", "application/json; charset=utf-16"}};
    service.on("GET", "/harbex/api/v1/labelled", labelled);
    const std::string zipped = gzip(R"({"access_token":"T"})");
    char size[16];
    std::snprintf(size, sizeof size, "%zx", zipped.size());
    FixtureReply coded;
    coded.raw =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
        "Transfer-Encoding: gzip, chunked\r\n\r\n" +
        std::string(size) + "\r\n" + zipped + "\r\n0\r\n\r\n";
    service.on("GET", "/harbex/api/v1/coded", coded);
    GatewayHarness gw(against(service));
    for (const char* path : {"/harbex/api/v1/labelled", "/harbex/api/v1/coded"}) {
        auto got = gw.get(path);
        EXPECT_EQ(got.status, 502) << path;
        EXPECT_EQ(got.body, "无法连接云盘服务") << path;
    }
}

TEST(GatewayScrub, DecodesContentCodings) {
    EXPECT_EQ(*proxy::decode_content(gzip("hello"), "gzip"), "hello");
    EXPECT_EQ(*proxy::decode_content(brotli("hello"), "br"), "hello");
    EXPECT_EQ(*proxy::decode_content(brotli(gzip("hi")), "gzip, br"), "hi");
    EXPECT_EQ(*proxy::decode_content("plain", "identity"), "plain");
    EXPECT_FALSE(proxy::decode_content("plain", "gzip").ok());
    EXPECT_FALSE(proxy::decode_content("x", "zstd").ok());
    EXPECT_EQ(proxy::decode_content(gzip(std::string(4 * kMiB, 'a')), "gzip", kMiB).error(),
              "响应过大");
    // Deflate is zlib's form or the raw one; a zlib body too large is not tried as raw (which
    // would call it corrupt).
    EXPECT_EQ(*proxy::decode_content(zlib_of("hello"), "deflate"), "hello");
    const std::string zlib = zlib_of("hello");
    EXPECT_EQ(*proxy::decode_content(zlib.substr(2, zlib.size() - 6), "deflate"), "hello");
    EXPECT_EQ(proxy::decode_content(zlib_of(std::string(4 * kMiB, 'a')), "deflate", kMiB).error(),
              "响应过大");
    // An empty body needs no decoding, whatever coding it names.
    for (const char* coding : {"gzip", "br", "deflate", "zstd", "gzip, br"})
        EXPECT_EQ(*proxy::decode_content("", coding), "") << coding;
}

// The reply headers that reach the page, in any case; a name one letter off, or with a
// character that only folds onto a letter's bits, does not; a name is a token or nothing.
TEST(GatewayForward, ReplyHeaderNamesThatPass) {
    for (std::string_view name : {"Content-Type", "ETAG", "date", "Age", "WWW-Authenticate",
                                  "Content-Disposition", "last-modified", "Retry-After"})
        EXPECT_TRUE(proxy::passes_reply_header(name, proxy::Side::app)) << name;
    for (std::string_view name :
         {"set-cookie", "server", "content-typf", "content_type", "content\x0dtype", "dat\x05", "",
          "x-powered-by", "date ", "content-lengthy"})
        EXPECT_FALSE(proxy::passes_reply_header(name, proxy::Side::app)) << name;
    EXPECT_TRUE(proxy::valid_header_name("X-Trace_Id.1~!"));
    for (std::string_view name : {"", "a b", "a:b", "caf\xc3\xa9", "a\x7f"})
        EXPECT_FALSE(proxy::valid_header_name(name)) << name;
}

TEST(GatewayForward, RequestHeadersAndToken) {
    HttpFixture service;
    service.on("*", "/harbex/api/v1/nodes/0/children", FixtureReply::json(200, R"({"ok":1})"));
    GatewayHarness gw(against(service));
    HttpRequest r;
    r.method = "POST";
    r.target = "/harbex/api/v1/nodes/0/children?page=1&q=%20";
    r.headers = {{"Connection", "keep-alive, x-hop"},
                 {"Keep-Alive", "timeout=5"},
                 {"TE", "trailers"},
                 {"Proxy-Authorization", "Basic p"},
                 {"Authorization", "Bearer page"},
                 {"Cookie", "a=b"},
                 {"Trailer", "x-t"},
                 {"Accept-Encoding", "gzip, br"},
                 {"Origin", gw.origin()},
                 {"X-Custom", "one"},
                 {"X-Custom", "two"},
                 {"Range", "bytes=0-1"},
                 {"Content-Type", "application/json"}};
    r.body = R"({"x":1})";
    auto got = gw.send(r);
    ASSERT_EQ(got.status, 200);
    auto seen = service.requests();
    ASSERT_EQ(seen.size(), 1u);
    const ReceivedRequest& q = seen[0];
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.target, "/harbex/api/v1/nodes/0/children?page=1&q=%20");
    EXPECT_EQ(q.body, R"({"x":1})");
    EXPECT_EQ(q.header("authorization").value_or(""), "Bearer old");
    EXPECT_EQ(q.header("host").value_or(""), "127.0.0.1:" + std::to_string(service.port()));
    for (const char* gone : {"cookie", "keep-alive", "te", "proxy-authorization"})
        EXPECT_FALSE(q.header(gone)) << gone;
    EXPECT_EQ(q.header("trailer").value_or(""), "x-t");
    EXPECT_EQ(q.header("accept-encoding").value_or(""), "gzip, br");
    EXPECT_EQ(q.header("origin").value_or(""), gw.origin());
    EXPECT_EQ(q.header("range").value_or(""), "bytes=0-1");
    std::vector<std::string> custom;
    for (const auto& h : q.headers) {
        if (h.name == "X-Custom" || h.name == "x-custom")
            custom.push_back(h.value);
        EXPECT_EQ(h.value.find(gw.secret()), std::string::npos) << h.name;
    }
    EXPECT_EQ(custom, (std::vector<std::string>{"one", "two"}));

    // Logged out, or an empty token: no credentials at all.
    gw.state().vault.set({"", "r"});
    (void)gw.get("/harbex/api/v1/nodes/0/children");
    EXPECT_FALSE(service.requests().back().header("authorization"));
}

// A service that answers as soon as it has the head of a request and never reads its body, as
// servers do with a body they refuse. It then closes (the client's writes meet a reset) or
// holds the connection open until the test ends (the client's writes stall). It keeps the
// request's head as the bytes that came, read by no HTTP parser.
class EarlyAnswer {
  public:
    EarlyAnswer(std::string reply, bool close) : reply_(std::move(reply)) {
        listener_.open(boost::asio::ip::tcp::v4());
        listener_.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
        listener_.listen();
        thread_ = std::thread([this, close] {
            boost::system::error_code ec;
            auto socket = listener_.accept(ec);
            if (ec)
                return;
            std::string got;
            char buf[4096];
            while (got.find("\r\n\r\n") == std::string::npos) {
                std::size_t n = socket.read_some(boost::asio::buffer(buf), ec);
                if (ec)
                    return;
                got.append(buf, n);
            }
            {
                std::lock_guard lock(mutex_);
                head_ = got.substr(0, got.find("\r\n\r\n") + 4);
            }
            boost::asio::write(socket, boost::asio::buffer(reply_), ec);
            if (!close) {
                std::unique_lock lock(mutex_);
                ended_.wait(lock, [this] { return ending_; });
            }
        });
    }
    ~EarlyAnswer() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        ended_.notify_all();
        // A blocked accept does not notice its listener closing: a connection of our own ends it.
        boost::system::error_code ec;
        boost::asio::ip::tcp::socket poke(io_);
        poke.connect(listener_.local_endpoint(), ec);
        poke.close(ec);
        thread_.join();
    }
    std::string head() {
        std::lock_guard lock(mutex_);
        return head_;
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(listener_.local_endpoint().port());
    }

  private:
    std::string reply_;
    std::string head_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor listener_{io_};
    std::mutex mutex_;
    std::condition_variable ended_;
    bool ending_ = false;
    std::thread thread_;
};

// The guard itself, given requests no HTTP parser would hand it: a line break or NUL in a
// header name or value never reaches the service.
TEST(GatewayForward, LineBreaksNeverReachTheService) {
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"X-A", "one\r\nX-Injected: 1"},
             {"X-A", "one\nX-Injected: 1"},
             {"X-A", "one\r"},
             {"X-A", std::string("one\0two", 7)},
             {"X-A\r\nX-Injected", "1"},
             {"Authorization", "ignored\r\nX-Injected: 1"},  // dropped, so harmless
         }) {
        proxy::Outgoing out{"GET", {{"Accept", "*/*"}, {name, value}}, ""};
        auto request = proxy::upstream_request(out, "http://127.0.0.1:9/harbex/api/v1/x", false,
                                               std::string("tok"));
        if (name == "Authorization") {
            ASSERT_TRUE(request.ok());
            continue;
        }
        ASSERT_FALSE(request.ok()) << name;
        EXPECT_EQ(request.error(), "无法连接云盘服务");
    }
    // A token with a line break goes nowhere either.
    proxy::Outgoing plain{"GET", {{"Accept", "*/*"}}, ""};
    EXPECT_FALSE(proxy::upstream_request(plain, "http://127.0.0.1:9/x", false,
                                         std::string("t\r\nX-Injected: 1"))
                     .ok());
    EXPECT_TRUE(proxy::upstream_request(plain, "http://127.0.0.1:9/x", false, std::string("t")));

    // On the wire: a folded header line of the page arrives as one line, or not at all.
    EarlyAnswer service("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", true);
    GatewaySetup s;
    s.api_origin = service.url();
    GatewayHarness gw(s);
    auto out = harbex_test::raw_exchange(
        gw.port(), "GET /harbex/api/v1/x HTTP/1.1\r\nHost: " + gw.host() + "\r\nCookie: " +
                       gw.cookie() + "\r\nX-A: one\r\n two\r\nConnection: close\r\n\r\n");
    EXPECT_FALSE(out.empty());
    const std::string head = service.head();
    const std::string lines = head.substr(0, head.size() - 4);
    EXPECT_EQ(lines.find_first_of(std::string_view("\0", 1)), std::string::npos) << head;
    for (std::size_t at = lines.find('\n'); at != std::string::npos;
         at = lines.find('\n', at + 1)) {
        EXPECT_EQ(lines[at - 1], '\r') << head;
        EXPECT_NE(lines[at + 1], ' ') << head;
        EXPECT_NE(lines[at + 1], '\t') << head;
    }
}

TEST(GatewayForward, BodyLimit) {
    HttpFixture service;
    service.on("PUT", "/harbex/api/v1/blob", FixtureReply::json(200, "{}"));
    GatewayHarness gw(against(service));
    HttpRequest r;
    r.method = "PUT";
    r.target = "/harbex/api/v1/blob";
    r.body = std::string(16 * kMiB, 'b');
    EXPECT_EQ(gw.send(r).status, 200);
    ASSERT_EQ(service.request_count(), 1u);
    EXPECT_EQ(service.requests()[0].body_size, 16 * kMiB);
    r.body += 'b';
    auto refused = gw.send(r);
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.body, "请求体过大");
    EXPECT_EQ(refused.header("content-type").value_or(""), "text/plain; charset=utf-8");
    EXPECT_EQ(service.request_count(), 1u);
}

TEST(GatewayForward, WholeRepliesAreScrubbedAndCookiesNeverReachThePage) {
    HttpFixture service;
    const std::string json =
        R"({"code":0,"data":{"access_token":"A","refresh_token":"R","items":[{"access_token":"x","id":12345678901234567890123}]}})";
    service.on("GET", "/harbex/api/v1/json",
               FixtureReply::json(200, json,
                                  {{"Set-Cookie", "sid=1"},
                                   {"set-cookie", "b=2"},
                                   {"Content-Type", "APPLICATION/JSON; charset=utf-8"},
                                   {"ETag", "\"e\""}}));
    service.on("GET", "/harbex/api/v1/text",
               FixtureReply::text(200, "  not { json ", {{"Content-Type", "text/plain"}}));
    service.on(
        "GET", "/harbex/api/v1/gz",
        FixtureReply::text(200, gzip(json),
                           {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}));
    service.on(
        "GET", "/harbex/api/v1/br",
        FixtureReply::text(200, brotli(json),
                           {{"Content-Type", "application/json"}, {"Content-Encoding", "br"}}));
    service.on("GET", "/harbex/api/v1/gztext",
               FixtureReply::text(200, gzip("<p>hi</p>"),
                                  {{"Content-Type", "text/html"}, {"Content-Encoding", "gzip"}}));
    service.on(
        "GET", "/harbex/api/v1/badgz",
        FixtureReply::text(200, "not gzip",
                           {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}));
    service.on("GET", "/harbex/api/v1/untyped", FixtureReply::chunked_body(200, {"ab", "cd"}));
    GatewayHarness gw(against(service));

    const std::string clean = R"({"code":0,"data":{"items":[{"id":12345678901234567890123}]}})";
    for (const char* path : {"/harbex/api/v1/json", "/harbex/api/v1/gz", "/harbex/api/v1/br"}) {
        auto got = gw.get(path);
        EXPECT_EQ(got.status, 200) << path;
        EXPECT_EQ(got.body, clean) << path;
        EXPECT_FALSE(got.header("content-encoding")) << path;
        EXPECT_FALSE(got.header("set-cookie")) << path;
        EXPECT_EQ(got.header("content-length").value_or(""), std::to_string(clean.size()));
        EXPECT_FALSE(got.header("transfer-encoding")) << path;
    }
    EXPECT_EQ(gw.get("/harbex/api/v1/json").header("etag").value_or(""), "\"e\"");
    EXPECT_EQ(gw.get("/harbex/api/v1/text").body, "  not { json ");
    // Without a token field a body goes as the service sent it, compressed or not.
    auto html = gw.get("/harbex/api/v1/gztext");
    EXPECT_EQ(html.body, gzip("<p>hi</p>"));
    EXPECT_EQ(html.header("content-encoding").value_or(""), "gzip");
    auto broken = gw.get("/harbex/api/v1/badgz");
    EXPECT_EQ(broken.status, 502);
    EXPECT_EQ(broken.body, "无法连接云盘服务");
    auto untyped = gw.get("/harbex/api/v1/untyped");
    EXPECT_EQ(untyped.body, "abcd");
    EXPECT_EQ(untyped.header("content-length").value_or(""), "4");
}

// Only a reply that holds a token field is rewritten: every other JSON reply reaches the page
// byte for byte, with its own coding, length and ETag.
TEST(GatewayForward, JsonWithoutTokenFieldsPassesAsSent) {
    HttpFixture service;
    const std::string plain =
        "{ \"z\": 1,\n  \"a\": [1.50, \"\\u00e9\", 1e999, \"\\ud800\"],\n"
        "  \"s\": \"access_token\", \"Access_Token\": 0 }\n";
    service.on("GET", "/harbex/api/v1/plain", FixtureReply::json(200, plain, {{"ETag", "\"p\""}}));
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    service.on("GET", "/harbex/api/v1/deep", FixtureReply::json(200, deep));
    service.on("GET", "/harbex/api/v1/gz",
               FixtureReply::json(200, gzip(plain), {{"Content-Encoding", "gzip"}}));
    GatewayHarness gw(against(service));

    auto got = gw.get("/harbex/api/v1/plain");
    EXPECT_EQ(got.body, plain);
    EXPECT_EQ(got.header("etag").value_or(""), "\"p\"");
    EXPECT_EQ(gw.get("/harbex/api/v1/deep").body, deep);
    auto packed = gw.get("/harbex/api/v1/gz");
    EXPECT_EQ(packed.status, 200);
    EXPECT_EQ(packed.body, gzip(plain));
    EXPECT_EQ(packed.header("content-encoding").value_or(""), "gzip");
    EXPECT_EQ(packed.header("content-length").value_or(""), std::to_string(gzip(plain).size()));
}

// A reply that is a file's content (it carries Content-Disposition) is the user's file: it
// streams byte for byte whatever it holds, however large or deep.
TEST(GatewayForward, FilesPassByteForByte) {
    HttpFixture service;
    const std::string conf =
        "{\n  \"server\": \"a\",\n  \"access_token\": \"mine\",\n  \"b\": [1, 2]\n}\n";
    const harbex_test::FixtureHeaders file = {
        {"Content-Disposition", "attachment; filename=\"conf.json\""}, {"ETag", "\"c\""}};
    service.on("GET", "/harbex/api/v1/storage/conf.json", FixtureReply::json(200, conf, file));
    const std::string big = "[" + std::string(17 * kMiB, ' ') + "{\"refresh_token\":1}]";
    service.on("GET", "/harbex/api/v1/storage/big.json", FixtureReply::json(200, big, file));
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    service.on("GET", "/harbex/api/v1/storage/deep.json", FixtureReply::json(200, deep, file));
    service.on(
        "GET", "/harbex/api/v1/storage/conf.gz",
        FixtureReply::json(200, gzip(conf),
                           {{"Content-Disposition", "inline"}, {"Content-Encoding", "gzip"}}));
    GatewayHarness gw(against(service));

    auto got = gw.get("/harbex/api/v1/storage/conf.json");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, conf);
    EXPECT_EQ(got.header("content-length").value_or(""), std::to_string(conf.size()));
    EXPECT_EQ(got.header("etag").value_or(""), "\"c\"");
    auto large = gw.get("/harbex/api/v1/storage/big.json");
    EXPECT_EQ(large.status, 200);
    EXPECT_TRUE(large.body == big);
    auto nested = gw.get("/harbex/api/v1/storage/deep.json");
    EXPECT_EQ(nested.status, 200);
    EXPECT_TRUE(nested.body == deep);
    auto packed = gw.get("/harbex/api/v1/storage/conf.gz");
    EXPECT_EQ(packed.body, gzip(conf));
    EXPECT_EQ(packed.header("content-encoding").value_or(""), "gzip");
}

// Bodies a page's JSON.parse reads never bring it a token field; one too deep to check is
// refused rather than passed.
TEST(GatewayForward, EveryBodyThePageCanReadIsScrubbed) {
    HttpFixture service;
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {R"({"n":1e999,"access_token":"T"})", R"({"n":1e999})"},
        {R"({"s":"\udc00","refresh_token":"T"})", R"({"s":"\udc00"})"},
        {"{\"s\":\"\xFF\xFE\",\"access_token\":\"T\"}", "{\"s\":\"\xFF\xFE\"}"},
        {R"({"data":{"\u0061ccess_token":"T","id":1}})", R"({"data":{"id":1}})"},
    };
    for (std::size_t i = 0; i < bodies.size(); ++i)
        service.on("GET", "/harbex/api/v1/b" + std::to_string(i),
                   FixtureReply::json(200, bodies[i].first));
    const std::string deep =
        std::string(600, '[') + R"({"access_token":"T"})" + std::string(600, ']');
    service.on("GET", "/harbex/api/v1/deep", FixtureReply::json(200, deep));
    GatewayHarness gw(against(service));
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        auto got = gw.get("/harbex/api/v1/b" + std::to_string(i));
        EXPECT_EQ(got.status, 200) << i;
        EXPECT_EQ(got.body, bodies[i].second) << i;
    }
    auto refused = gw.get("/harbex/api/v1/deep");
    EXPECT_EQ(refused.status, 502);
    EXPECT_EQ(refused.body, "无法连接云盘服务");
}

// A UTF-16 body, marked or declared, that holds a token key reaches the page without it; one
// without a token key passes byte for byte.
TEST(GatewayForward, Utf16BodiesAreScrubbedAsThePageReadsThem) {
    HttpFixture service;
    const std::string with = R"({"data":{"access_token":"T","name":"报告"}})";
    const std::string without = R"({"data":{"name":"报告"}})";
    const std::string le = kLittleMark + utf16(with, false);
    service.on("GET", "/harbex/api/v1/le", FixtureReply::json(200, le, {{"ETag", "\"l\""}}));
    service.on("GET", "/harbex/api/v1/gz",
               FixtureReply::json(200, gzip(kBigMark + utf16(with, true)),
                                  {{"Content-Encoding", "gzip"}}));
    service.on("GET", "/harbex/api/v1/declared",
               FixtureReply::text(200, utf16(with, false),
                                  {{"Content-Type", "application/json; charset=UTF-16"}}));
    const std::string clean = kBigMark + utf16(without, true);
    service.on("GET", "/harbex/api/v1/clean", FixtureReply::json(200, clean, {{"ETag", "\"c\""}}));
    const std::string deep =
        std::string(600, '[') + R"({"refresh_token":"T"})" + std::string(600, ']');
    service.on("GET", "/harbex/api/v1/deep",
               FixtureReply::json(200, kLittleMark + utf16(deep, false)));
    GatewayHarness gw(against(service));

    auto got = gw.get("/harbex/api/v1/le");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, kLittleMark + utf16(without, false));
    EXPECT_EQ(got.header("content-length").value_or(""), std::to_string(got.body.size()));
    auto packed = gw.get("/harbex/api/v1/gz");
    EXPECT_EQ(packed.body, kBigMark + utf16(without, true));
    EXPECT_FALSE(packed.header("content-encoding"));
    auto declared = gw.get("/harbex/api/v1/declared");
    EXPECT_EQ(declared.body, utf16(without, false));
    EXPECT_EQ(declared.header("content-type").value_or(""), "application/json; charset=UTF-16");
    auto passed = gw.get("/harbex/api/v1/clean");
    EXPECT_EQ(passed.body, clean);
    EXPECT_EQ(passed.header("etag").value_or(""), "\"c\"");
    EXPECT_EQ(passed.header("content-length").value_or(""), std::to_string(clean.size()));
    auto refused = gw.get("/harbex/api/v1/deep");
    EXPECT_EQ(refused.status, 502);
    EXPECT_EQ(refused.body, "无法连接云盘服务");
}

// An empty body needs no decoding: HEAD, 204 and 304 replies that name a coding pass as they are.
TEST(GatewayForward, EmptyCompressedRepliesPass) {
    HttpFixture service;
    service.on("HEAD", "/harbex/api/v1/head",
               FixtureReply::json(200, "", {{"Content-Encoding", "gzip"}, {"ETag", "\"h\""}}));
    service.on("GET", "/harbex/api/v1/none",
               FixtureReply::json(204, "", {{"Content-Encoding", "br"}}));
    service.on("GET", "/harbex/api/v1/same",
               FixtureReply::json(304, "", {{"Content-Encoding", "gzip"}, {"ETag", "\"s\""}}));
    service.on("GET", "/harbex/api/v1/odd",
               FixtureReply::json(200, "", {{"Content-Encoding", "zstd"}}));
    GatewayHarness gw(against(service));
    HttpRequest head;
    head.method = "HEAD";
    head.target = "/harbex/api/v1/head";
    auto headed = gw.send(head);
    EXPECT_EQ(headed.status, 200);
    EXPECT_EQ(headed.header("etag").value_or(""), "\"h\"");
    EXPECT_EQ(gw.get("/harbex/api/v1/none").status, 204);
    auto same = gw.get("/harbex/api/v1/same");
    EXPECT_EQ(same.status, 304);
    EXPECT_EQ(same.header("etag").value_or(""), "\"s\"");
    auto odd = gw.get("/harbex/api/v1/odd");
    EXPECT_EQ(odd.status, 200);
    EXPECT_EQ(odd.body, "");
}

// A service reply that could become a document runs with no origin and no script at all, judged
// by a short list of inert types whatever else the type says; every reply is read as its type
// says. The document server's pages run on their own origin, as they are.
TEST(GatewayForward, RepliesThatCouldBecomeDocumentsAreSandboxed) {
    HttpFixture service;
    struct Case {
        std::vector<std::string> types;  // Content-Type headers as sent
        bool sandboxed;
    };
    const std::vector<Case> cases = {
        {{"text/html; charset=utf-8"}, true},
        {{"application/xhtml+xml"}, true},
        {{"IMAGE/SVG+XML"}, true},
        {{"text/xml"}, true},
        {{"text/xsl"}, true},
        {{"multipart/x-mixed-replace; boundary=b"}, true},
        {{}, true},
        // What a browser sniffs as HTML unless told not to, and what no list of dangers names.
        {{"unknown/unknown"}, true},
        {{"application/unknown"}, true},
        {{"*/*"}, true},
        {{"unknown/unknown; charset=utf-8"}, true},
        {{"text/vnd.example"}, true},
        {{"image/png", "text/html"}, true},
        {{"image/png, text/html"}, true},
        {{"application/pdfx"}, true},
        {{"application/json"}, false},
        {{"IMAGE/PNG"}, false},
        {{" text/plain ; charset=utf-8"}, false},
        {{"video/mp4"}, false},
        {{"application/octet-stream"}, false},
        // The preview frames PDF without a sandbox; nosniff keeps HTML labelled so a PDF.
        {{"application/pdf"}, false},
        {{"Application/PDF"}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        FixtureReply r;
        r.body = "<x/>";
        for (const auto& type : cases[i].types)
            r.headers.push_back({"Content-Type", type});
        r.headers.push_back({"X-Content-Type-Options", "bogus"});
        r.headers.push_back({"Content-Security-Policy", "script-src *"});
        // Every second one is a file, which streams instead of being read whole.
        if (i % 2)
            r.headers.push_back({"Content-Disposition", "inline"});
        service.on("GET", "/harbex/api/v1/doc" + std::to_string(i), r);
    }
    service.on("GET", "/harbex/api/v1/office-proxy/page",
               FixtureReply::text(200, "<p>editor</p>", {{"Content-Type", "text/html"}}));
    GatewayHarness gw(against(service));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto got = gw.get("/harbex/api/v1/doc" + std::to_string(i));
        std::string what;
        for (const auto& type : cases[i].types)
            what += type + " | ";
        EXPECT_EQ(got.body, "<x/>") << what;
        EXPECT_EQ(got.count("x-content-type-options"), 1u) << what;
        EXPECT_EQ(got.header("x-content-type-options").value_or(""), "nosniff") << what;
        EXPECT_EQ(got.count("content-security-policy"), cases[i].sandboxed ? 1u : 0u) << what;
        if (cases[i].sandboxed) {
            EXPECT_EQ(got.header("content-security-policy").value_or(""), "sandbox") << what;
        }
    }
    auto editor = gw.get_document("/harbex/api/v1/office-proxy/page");
    EXPECT_EQ(editor.body, "<p>editor</p>");
    EXPECT_FALSE(editor.header("content-security-policy"));
    EXPECT_EQ(editor.header("x-content-type-options").value_or(""), "nosniff");
    // The gateway's own answers on those paths are read as what they say too.
    for (const char* own : {"/harbex/shell/file?token=nope", "/harbex/api/v1/office-proxy/page"}) {
        auto refused = gw.get(own);
        EXPECT_EQ(refused.header("x-content-type-options").value_or(""), "nosniff") << own;
    }
}

// Only what the page needs of a reply's headers reaches it; nothing of the service's may change
// the loopback origins' cookies, storage, workers or policies.
TEST(GatewayForward, ReplyHeadersPassByAnAllowList) {
    HttpFixture service;
    const harbex_test::FixtureHeaders hostile = {
        {"Clear-Site-Data", "\"cookies\", \"storage\""},
        {"Service-Worker-Allowed", "/"},
        {"Refresh", "0; url=/harbex/api/v1/x"},
        {"Set-Cookie", "harbex_gate=junk; Path=/"},
        {"Set-Cookie2", "a=1"},
        {"Link", "</harbex/api/v1/x>; rel=preload"},
        {"Content-Security-Policy", "script-src *"},
        {"Access-Control-Allow-Origin", "*"},
        {"Origin-Agent-Cluster", "?0"},
        {"X-Frame-Options", "ALLOWALL"},
        {"Supports-Loading-Mode", "fenced-frame"},
        {"Cache-Control", "no-store"},
        {"ETag", "\"v1\""},
        {"Content-Disposition", "attachment; filename=a.bin"},
    };
    for (const char* path : {"/harbex/api/v1/small", "/harbex/api/v1/office-proxy/w.js"}) {
        auto r = FixtureReply::text(200, "x", hostile);
        r.headers.push_back({"Content-Type", "text/javascript"});
        service.on("GET", path, r);
    }
    GatewayHarness gw(against(service));
    for (const bool documents : {false, true}) {
        const auto got = documents ? gw.get_document("/harbex/api/v1/office-proxy/w.js")
                                   : gw.get("/harbex/api/v1/small");
        const std::string where = documents ? "document origin" : "app origin";
        EXPECT_EQ(got.status, 200) << where;
        // No worker may claim more than its own folder either: on the document origin a wider
        // scope would let it answer for the editor page.
        for (const char* dropped :
             {"clear-site-data", "refresh", "set-cookie", "set-cookie2", "link",
              "access-control-allow-origin", "origin-agent-cluster", "x-frame-options",
              "supports-loading-mode", "service-worker-allowed"})
            EXPECT_EQ(got.count(dropped), 0u) << where << ": " << dropped;
        EXPECT_EQ(got.header("cache-control").value_or(""), "no-store") << where;
        EXPECT_EQ(got.header("etag").value_or(""), "\"v1\"") << where;
        EXPECT_EQ(got.header("content-disposition").value_or(""), "attachment; filename=a.bin")
            << where;
        EXPECT_EQ(got.header("content-security-policy").value_or(""), documents ? "" : "sandbox")
            << where;
    }
}

// The document server lives on its own origin: its paths are served there only, and nothing
// else is served there, so its pages never reach the app's API with the bearer.
TEST(GatewayForward, OfficeProxyIsServedOnTheDocumentOriginOnly) {
    HttpFixture service;
    service.set_fallback([](const auto&) { return FixtureReply::json(200, R"({"ok":1})"); });
    GatewayHarness gw(against(service));
    for (const char* office :
         {"/harbex/api/v1/office-proxy/web-apps/x.html", "/harbex/api/v1/office-proxy"})
        EXPECT_EQ(gw.get(office).status, 403) << office;
    for (const char* other :
         {"/harbex/api/v1/files", "/harbex/", "/harbex/shell/file?token=abc", "/harbex/api/v1/ws",
          "/harbex/api/v1/files?next=/api/v1/office-proxy/", "/harbex/apix/v1/office-proxy/a"})
        EXPECT_EQ(gw.get_document(other).status, 403) << other;
    EXPECT_EQ(service.request_count(), 0u);
    EXPECT_EQ(gw.get_document("/harbex/api/v1/office-proxy/web-apps/x.html").status, 200);
    EXPECT_EQ(service.request_count(), 1u);
    // The document origin admits its own Host and Origin only, and needs the launch cookie.
    HttpRequest foreign;
    foreign.target = "/harbex/api/v1/office-proxy/a";
    foreign.documents = true;
    foreign.headers = {{"Origin", gw.origin()}};
    EXPECT_EQ(gw.send(foreign).status, 403);
    foreign.headers = {{"Origin", gw.document_origin()}};
    foreign.secret = false;
    EXPECT_EQ(gw.send(foreign).status, 403);
    foreign.secret = true;
    EXPECT_EQ(gw.send(foreign).status, 200);
    EXPECT_EQ(service.request_count(), 2u);
}

TEST(GatewayForward, LargeAndUntypedBinaryRepliesStream) {
    HttpFixture service;
    auto binary = [](std::uint64_t size, bool declared, harbex_test::FixtureHeaders extra = {}) {
        harbex_test::FixtureHeaders headers = {{"Content-Type", "application/octet-stream"},
                                               {"Set-Cookie", "s=1"}};
        headers.insert(headers.end(), extra.begin(), extra.end());
        auto r = FixtureReply::streamed(200, size, headers);
        r.chunked = !declared;
        return r;
    };
    service.on("GET", "/harbex/api/v1/eight", binary(8 * kMiB, true));
    service.on("GET", "/harbex/api/v1/nine",
               binary(8 * kMiB + 1, true, {{"Content-Encoding", "gzip"}}));
    auto stalled = binary(3 * kMiB, false);
    stalled.fault = Fault::stall_mid_body;
    stalled.fault_offset = 1000;
    service.on("GET", "/harbex/api/v1/stall", stalled);
    GatewayHarness gw(against(service));

    auto eight = gw.get("/harbex/api/v1/eight");
    EXPECT_EQ(eight.body.size(), 8 * kMiB);
    EXPECT_TRUE(eight.body == harbex_test::pattern(0, 8 * kMiB));

    auto nine = gw.get("/harbex/api/v1/nine");
    EXPECT_EQ(nine.header("content-length").value_or(""), std::to_string(8 * kMiB + 1));
    EXPECT_EQ(nine.header("content-encoding").value_or(""), "gzip");  // passes as sent
    EXPECT_FALSE(nine.header("set-cookie"));
    EXPECT_TRUE(nine.body == harbex_test::pattern(0, 8 * kMiB + 1));

    // The first bytes reach the page while the service holds back the rest.
    HttpRequest r;
    r.target = "/harbex/api/v1/stall";
    harbex_test::StreamingReply reply(gw.port(), r, gw);
    EXPECT_EQ(reply.head().status, 200);
    EXPECT_EQ(reply.head().header("transfer-encoding").value_or(""), "chunked");
    EXPECT_FALSE(reply.head().header("set-cookie"));
    const std::string& first = reply.read_at_least(1000);
    EXPECT_EQ(first, harbex_test::pattern(0, 1000));
    // The fixture counts its stall just after writing those bytes: wait for it.
    EXPECT_TRUE(service.wait_for_stalled(1));
    service.release_stalls();
    ASSERT_TRUE(reply.read_all());
    EXPECT_TRUE(reply.read_at_least(0) == harbex_test::pattern(0, 3 * kMiB));
}

// A reply held whole (a JSON reply is scrubbed whole) larger than the socket's buffers can
// take at once: it goes out over many sends as the page reads, and arrives whole.
TEST(GatewayForward, AWholeReplyLargerThanTheSocketHoldsArrivesWhole) {
    HttpFixture service;
    const std::string big = "[\"" + std::string(12 * kMiB, 'j') + "\"]";
    service.on("GET", "/harbex/api/v1/list", FixtureReply::json(200, big));
    GatewayHarness gw(against(service));
    HttpRequest r;
    r.target = "/harbex/api/v1/list";
    harbex_test::StreamingReply reply(gw.port(), r, gw);
    ASSERT_EQ(reply.head().status, 200);
    EXPECT_EQ(reply.head().header("content-length").value_or(""), std::to_string(big.size()));
    ASSERT_TRUE(reply.read_all());
    EXPECT_TRUE(reply.read_at_least(0) == big);
}

TEST(GatewayForward, BrokenStreamEndsThePagesReplyEarly) {
    HttpFixture service;
    auto r = FixtureReply::streamed(200, 2 * kMiB, {{"Content-Type", "video/mp4"}});
    r.chunked = true;  // no declared length: streamed
    r.fault = Fault::close_mid_body;
    r.fault_offset = 5000;
    service.on("GET", "/harbex/api/v1/cut", r);
    GatewayHarness gw(against(service));
    HttpRequest req;
    req.target = "/harbex/api/v1/cut";
    harbex_test::StreamingReply reply(gw.port(), req, gw);
    EXPECT_EQ(reply.head().status, 200);
    EXPECT_FALSE(reply.read_all());
    EXPECT_TRUE(reply.read_at_least(0) == harbex_test::pattern(0, 5000));
}

TEST(GatewayForward, StreamsInConstantMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: resident size says nothing";
#endif
    HttpFixture service;
    const std::uint64_t size = 384 * kMiB;
    auto r = FixtureReply::streamed(200, size, {{"Content-Type", "application/octet-stream"}});
    r.chunked = true;
    service.on("GET", "/harbex/api/v1/huge", r);
    GatewayHarness gw(against(service));
    (void)gw.get("/harbex/api/v1/missing");  // warm up threads and connections
    const std::uint64_t before = harbex_test::resident_bytes();
    std::uint64_t peak = before;
    HttpRequest req;
    req.target = "/harbex/api/v1/huge";
    harbex_test::StreamingReply reply(gw.port(), req, gw);
    auto [total, same] =
        reply.drain([](std::uint64_t at, std::size_t n) { return harbex_test::pattern(at, n); },
                    [&](std::uint64_t) { peak = std::max(peak, harbex_test::resident_bytes()); });
    EXPECT_EQ(total, size);
    EXPECT_TRUE(same);
    // Holding the body would take hundreds of MiB; streaming keeps a few chunks in flight.
    EXPECT_LT(peak - before, 48 * kMiB);
}

// A run of large replies gives its memory back once, a moment after the last of them, rather
// than paying for a trim (and for faulting the same pages in again) after each one.
TEST(GatewayForward, MemoryGoesBackOnceLargeRepliesStop) {
    using namespace std::chrono_literals;
    proxy::QuietTrim trim(1s);
    auto trims_reach = [&](unsigned count) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (trim.trims() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return trim.trims() == count;
    };
    for (int i = 0; i < 8; ++i)
        trim.after_large_reply();
    EXPECT_EQ(trim.trims(), 0u);  // still within the quiet second after the last
    EXPECT_TRUE(trims_reach(1));
    trim.after_large_reply();
    EXPECT_TRUE(trims_reach(2));
}

// The document server's scripts and documents reach the editor whatever their size, checked as
// they pass instead of held; the service's JSON is still held, and a reply over that bound
// says it is too large rather than that the service is away.
TEST(GatewayForward, OfficeRepliesOfAnySizeStreamAndTooLargeSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: resident size says nothing";
#endif
    HttpFixture service;
    const std::uint64_t size = 40 * kMiB;
    service.on("GET", "/harbex/api/v1/office-proxy/sdk/all.js",
               FixtureReply::streamed(200, size, {{"Content-Type", "application/javascript"}}));
    auto document = FixtureReply::streamed(
        200, size,
        {{"Content-Type",
          "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}});
    document.chunked = true;
    service.on("GET", "/harbex/api/v1/office-proxy/doc/a.docx", document);
    service.on("GET", "/harbex/api/v1/org/tree",
               FixtureReply::streamed(200, 16 * kMiB + 1, {{"Content-Type", "application/json"}}));
    service.on("GET", "/harbex/api/v1/office-proxy/big.json",
               FixtureReply::streamed(200, 16 * kMiB + 1, {{"Content-Type", "application/json"}}));
    GatewayHarness gw(against(service));
    (void)gw.get("/harbex/api/v1/missing");  // warm up threads and connections
    for (const char* path :
         {"/harbex/api/v1/office-proxy/sdk/all.js", "/harbex/api/v1/office-proxy/doc/a.docx"}) {
        const std::uint64_t before = harbex_test::resident_bytes();
        std::uint64_t peak = before;
        HttpRequest req;
        req.target = path;
        req.documents = true;
        harbex_test::StreamingReply reply(gw.document_port(), req, gw);
        EXPECT_EQ(reply.head().status, 200) << path;
        auto [total, same] = reply.drain(
            [](std::uint64_t at, std::size_t n) { return harbex_test::pattern(at, n); },
            [&](std::uint64_t) { peak = std::max(peak, harbex_test::resident_bytes()); });
        EXPECT_EQ(total, size) << path;
        EXPECT_TRUE(same) << path;
        EXPECT_LT(peak - before, 24 * kMiB) << path;  // not held: a few pieces in flight
    }
    auto tree = gw.get("/harbex/api/v1/org/tree");
    EXPECT_EQ(tree.status, 502);
    EXPECT_EQ(tree.body, "云盘服务的响应过大");
    auto json = gw.get_document("/harbex/api/v1/office-proxy/big.json");
    EXPECT_EQ(json.status, 502);
    EXPECT_EQ(json.body, "云盘服务的响应过大");
}

// A streamed script that carries the session's token deep inside: the page's reply ends before
// any of the token's bytes, however the token is spelt and wherever the pieces break; the same
// script without it arrives whole.
TEST(GatewayForward, AStreamedOfficeReplyThatCarriesATokenEndsShortOfIt) {
    HttpFixture service;
    const std::string access = "at_Q2hhbmdlZC9hY2Nlc3MtdG9rZW4_x";
    const std::string before = harbex_test::pattern(0, 3 * kMiB);
    const std::vector<std::string> spellings = {access, "at%255F" + access.substr(3),
                                                "at\\u005f" + access.substr(3)};
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        service.on(
            "GET", "/harbex/api/v1/office-proxy/t" + std::to_string(i) + ".js",
            FixtureReply::text(
                200, before + "var t='" + spellings[i] + "';" + harbex_test::pattern(0, kMiB),
                {{"Content-Type", "text/javascript"}}));
    }
    // Compressed, it is read as the page reads it: decoded as it passes.
    std::string noise;
    for (std::uint32_t x = 1; noise.size() < 3 * kMiB;) {
        x = x * 1664525u + 1013904223u;
        noise += static_cast<char>(' ' + (x >> 24) % 90);
    }
    const std::string zipped = gzip(noise + "var t='" + access + "';" + noise);
    ASSERT_GT(zipped.size(), 2 * kMiB);
    service.on(
        "GET", "/harbex/api/v1/office-proxy/zipped.js",
        FixtureReply::text(200, zipped,
                           {{"Content-Type", "text/javascript"}, {"Content-Encoding", "gzip"}}));
    service.on(
        "GET", "/harbex/api/v1/office-proxy/clean.js",
        FixtureReply::text(200, before + "var t='x';", {{"Content-Type", "text/javascript"}}));
    GatewaySetup setup =
        against(service, session::Tokens{access, "rt_UmVmcmVzaC10b2tlbi1vZi10aGU-y"});
    GatewayHarness gw(setup);
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        HttpRequest req;
        req.target = "/harbex/api/v1/office-proxy/t" + std::to_string(i) + ".js";
        req.documents = true;
        harbex_test::StreamingReply reply(gw.document_port(), req, gw);
        EXPECT_EQ(reply.head().status, 200) << spellings[i];
        EXPECT_FALSE(reply.read_all()) << spellings[i];
        const std::string& got = reply.read_at_least(0);
        EXPECT_EQ(got.find("var t="), std::string::npos) << spellings[i];
        EXPECT_TRUE(got == before.substr(0, got.size())) << spellings[i];
    }
    HttpRequest zreq;
    zreq.target = "/harbex/api/v1/office-proxy/zipped.js";
    zreq.documents = true;
    harbex_test::StreamingReply zreply(gw.document_port(), zreq, gw);
    EXPECT_EQ(zreply.head().status, 200);
    EXPECT_FALSE(zreply.read_all());
    const std::string& zgot = zreply.read_at_least(0);
    EXPECT_LT(zgot.size(), zipped.size());
    EXPECT_TRUE(zgot == zipped.substr(0, zgot.size()));
    auto clean = gw.get_document("/harbex/api/v1/office-proxy/clean.js");
    EXPECT_EQ(clean.status, 200);
    EXPECT_TRUE(clean.body == before + "var t='x';");
}

TEST(GatewayForward, OfficeProxyCarriesTheCookieAndRewritesRedirects) {
    HttpFixture service;
    service.on("GET", "/harbex/api/v1/office-proxy/doc",
               FixtureReply::json(302, R"({"access_token":"not for the page"})",
                                  {{"Location",
                                    " https://cloud.example/harbex/api/v1/office-proxy/"
                                    "edit?id=7#top "},
                                   {"Set-Cookie", "o=1"}}));
    service.on(
        "GET", "/harbex/api/v1/files",
        FixtureReply::json(302, "{}",
                           {{"Location", "https://cloud.example/harbex/api/v1/office-proxy/x"}}));
    GatewayHarness gw(against(service));
    HttpRequest r;
    r.documents = true;
    r.target = "/harbex/api/v1/office-proxy/doc?v=1";
    r.headers = {{"Authorization", "Basic own"}};
    auto got = gw.send(r);
    EXPECT_EQ(got.status, 302);
    EXPECT_EQ(got.header("location").value_or(""),
              gw.document_origin() + "/harbex/api/v1/office-proxy/edit?id=7");
    EXPECT_FALSE(got.header("set-cookie"));
    // Office-proxy replies are read as every other API reply: their token fields go.
    EXPECT_EQ(got.body, "{}");
    auto q = service.requests().back();
    EXPECT_EQ(q.header("authorization").value_or(""), "Basic own");
    EXPECT_EQ(q.header("cookie").value_or(""), "harbex_at=old");

    // An ordinary path keeps its location; a token unfit for a cookie sends none.
    EXPECT_EQ(gw.get("/harbex/api/v1/files").header("location").value_or(""),
              "https://cloud.example/harbex/api/v1/office-proxy/x");
    gw.state().vault.set({"bad;token", "r"});
    (void)gw.get_document("/harbex/api/v1/office-proxy/doc");
    q = service.requests().back();
    EXPECT_FALSE(q.header("cookie"));
    EXPECT_FALSE(q.header("authorization"));
}

// Requests on one page connection, sent back to back: they reach the service one after the
// other on the same shard, so its idle connection to the service is reused.
std::string back_to_back(const GatewayHarness& gw, const std::vector<std::string>& targets) {
    std::string bytes;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        bytes += "GET " + targets[i] + " HTTP/1.1\r\nHost: " + gw.host() +
                 "\r\nCookie: " + gw.cookie() +
                 (i + 1 == targets.size() ? "\r\nConnection: close" : "") + "\r\n\r\n";
    }
    return harbex_test::raw_exchange(gw.port(), bytes);
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(GatewayUpstream, ConnectionsAreKeptAndADeadOneIsReplaced) {
    HttpFixture service;
    service.on("GET", "/harbex/api/v1/a", FixtureReply::text(200, "a-body"));
    // The service drops the kept connection instead of answering the second request.
    service.on_sequence(
        "GET", "/harbex/api/v1/b",
        {FixtureReply::failing(Fault::close_before_headers), FixtureReply::text(200, "b-body")});
    GatewayHarness gw(against(service));

    auto kept = back_to_back(gw, {"/harbex/api/v1/a", "/harbex/api/v1/a"});
    EXPECT_EQ(count_of(kept, "a-body"), 2u) << kept;
    EXPECT_EQ(service.connections_accepted(), 1u);

    // Sent once more on a new connection, and the page never sees the failure.
    service.clear_log();
    auto replaced = back_to_back(gw, {"/harbex/api/v1/a", "/harbex/api/v1/b"});
    EXPECT_EQ(count_of(replaced, "HTTP/1.1 200"), 2u) << replaced;
    EXPECT_NE(replaced.find("b-body"), std::string::npos);
    EXPECT_EQ(service.requests("GET", "/harbex/api/v1/b").size(), 2u);

    // A new connection that fails is not tried again.
    service.clear_log();
    service.on("GET", "/harbex/api/v1/c", FixtureReply::failing(Fault::close_before_headers));
    HttpFixture fresh;
    fresh.on("GET", "/harbex/api/v1/c", FixtureReply::failing(Fault::close_before_headers));
    GatewayHarness other(against(fresh));
    EXPECT_EQ(other.get("/harbex/api/v1/c").status, 502);
    EXPECT_EQ(fresh.request_count(), 1u);

    // An address no connection can be made to is an answer too, never a crash.
    for (const char* origin : {"http://127.0.0.1:99999", "http://127.0.0.1:123456789012345678901",
                               "ftp://127.0.0.1", "http://"}) {
        GatewaySetup unusable = against(fresh);
        unusable.api_origin = origin;
        EXPECT_EQ(GatewayHarness(unusable).get("/harbex/api/v1/c").status, 502) << origin;
    }
}

// A service closes the connections it kept once they sat idle past its keep-alive limit (five
// seconds with Node's defaults), all of them alike, say while the page hashes a large file. The
// next request still reaches it: on a new connection, not on the next closed one in turn.
TEST(GatewayUpstream, KeptConnectionsTheServiceClosedAreNotTriedInTurn) {
    HttpFixture service;
    FixtureReply held = FixtureReply::text(200, "busy");
    held.fault = Fault::stall_before_headers;
    service.on("GET", "/harbex/api/v1/busy", held);
    service.on("POST", "/harbex/api/v1/upload/u1/init", FixtureReply::json(200, R"({"code":0})"));
    GatewayHarness gw(against(service));

    // Four requests at once leave each of the gateway's two shards two kept connections.
    constexpr std::size_t kAtOnce = 4;
    std::vector<int> statuses(kAtOnce);
    std::vector<std::thread> pages;
    for (std::size_t i = 0; i < kAtOnce; ++i)
        pages.emplace_back([&, i] { statuses[i] = gw.get("/harbex/api/v1/busy").status; });
    ASSERT_TRUE(service.wait_for_stalled(kAtOnce));
    service.release_stalls();
    for (auto& page : pages)
        page.join();
    EXPECT_EQ(statuses, std::vector<int>(kAtOnce, 200));
    ASSERT_EQ(service.connections_accepted(), kAtOnce);

    ASSERT_TRUE(service.close_idle_connections(kAtOnce));
    for (int shard = 0; shard < 2; ++shard) {
        HttpRequest post;
        post.method = "POST";
        post.target = "/harbex/api/v1/upload/u1/init";
        post.headers = {{"Content-Type", "application/json"}};
        post.body = R"({"name":"big.bin"})";
        EXPECT_EQ(gw.send(post).status, 200) << "request " << shard;
    }
    EXPECT_EQ(service.requests("POST", "/harbex/api/v1/upload/u1/init").size(), 2u);
    EXPECT_EQ(service.connections_accepted(), kAtOnce + 2);
}

// The page's request line lets through characters that no URL may hold; they never leave, also
// once the service's origin is known and only the path of each URL is read anew.
TEST(GatewayUpstream, EveryPathIsCheckedBeforeItLeaves) {
    HttpFixture service;
    service.on("GET", "/harbex/api/v1/a", FixtureReply::text(200, "a-body"));
    GatewayHarness gw(against(service));
    ASSERT_EQ(gw.get("/harbex/api/v1/a").status, 200);
    for (const char* bad :
         {"/harbex/api/v1/a%zz", "/harbex/api/v1/a%4", "/harbex/api/v1/a\"b", "/harbex/api/v1/a{b}",
          "/harbex/api/v1/a|b", "/harbex/api/v1/a\xC3\xA9", "/harbex/api/v1/a?q=^"}) {
        EXPECT_EQ(gw.get(bad).status, 502) << bad;
    }
    EXPECT_EQ(service.request_count(), 1u);
    EXPECT_EQ(gw.get("/harbex/api/v1/a?q=%41&r=/?:@!$'()*+,;=-._~").status, 200);
    EXPECT_EQ(service.request_count(), 2u);
}

TEST(GatewayUpstream, InterimHeadsHeadRequestsAndOddFraming) {
    HttpFixture service;
    FixtureReply interim;
    interim.raw =
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
        "Content-Type: text/plain\r\n\r\nfinal";
    service.on("POST", "/harbex/api/v1/interim", interim);
    service.on("HEAD", "/harbex/api/v1/head",
               FixtureReply::text(200, "", {{"Content-Length", "12345"}}));
    FixtureReply until_close = FixtureReply::text(200, "to the end");
    until_close.close_delimited = true;
    service.on("GET", "/harbex/api/v1/close", until_close);
    service.on("GET", "/harbex/api/v1/chunks",
               FixtureReply::chunked_body(200, {"one,", "two,", "three"}));
    GatewayHarness gw(against(service));

    HttpRequest post;
    post.method = "POST";
    post.target = "/harbex/api/v1/interim";
    post.body = "x";
    auto got = gw.send(post);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "final");

    HttpRequest head;
    head.method = "HEAD";
    head.target = "/harbex/api/v1/head";
    auto headed = gw.send(head);
    EXPECT_EQ(headed.status, 200);
    EXPECT_TRUE(headed.body.empty());

    EXPECT_EQ(gw.get("/harbex/api/v1/close").body, "to the end");
    EXPECT_EQ(gw.get("/harbex/api/v1/chunks").body, "one,two,three");
}

TEST(GatewayUpstream, AnAnswerBeforeTheBodyWasReadReachesThePage) {
    const std::string refusal =
        "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\n"
        "Content-Length: 26\r\n\r\n{\"code\":413,\"message\":\"x\"}";
    for (bool close : {true, false}) {
        EarlyAnswer service(refusal, close);
        GatewaySetup s;
        s.api_origin = service.url();
        s.tokens = session::Tokens{"old", "r1"};
        GatewayHarness gw(s);
        HttpRequest r;
        r.method = "PUT";
        r.target = "/harbex/api/v1/upload/part";
        r.body = std::string(12 * kMiB, 'p');
        auto got = gw.send(r);
        EXPECT_EQ(got.status, 413) << (close ? "closed" : "held open");
        EXPECT_EQ(got.body, R"({"code":413,"message":"x"})");
    }
}

TEST(GatewayUpstream, TlsIsVerifiedUnlessSwitchedOff) {
    HttpFixture service({.tls = true});
    service.on("GET", "/harbex/api/v1/x", FixtureReply::text(200, "over tls"));
    {
        GatewayHarness checked(against(service));
        EXPECT_EQ(checked.get("/harbex/api/v1/x").status, 502);  // self-signed
        EXPECT_EQ(service.request_count(), 0u);
    }
    GatewaySetup insecure = against(service);
    insecure.tls_insecure = true;
    GatewayHarness gw(insecure);
    auto got = gw.get("/harbex/api/v1/x");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "over tls");
}

TEST(GatewayForward, UploadsAskTheUploadGate) {
    HttpFixture service;
    service.set_fallback([](const auto&) { return FixtureReply::json(200, "{}"); });
    GatewayHarness gw(against(service));
    sync_gate::lock([](sync_gate::Gate& g) {
        g.upload_limit = 1ull << 40;  // high enough that nothing waits
        g.upload = {};
    });
    auto used = [] { return sync_gate::lock([](sync_gate::Gate& g) { return g.upload.used; }); };
    auto send = [&](std::string method, std::string target, std::string body) {
        HttpRequest r;
        r.method = std::move(method);
        r.target = std::move(target);
        r.body = std::move(body);
        EXPECT_EQ(gw.send(r).status, 200);
    };
    send("POST", "/harbex/api/v1/files/upload/part", std::string(1000, 'u'));
    EXPECT_EQ(used(), 1000u);
    send("PUT", "/harbex/api/v1/upload/x", "12");
    EXPECT_EQ(used(), 1002u);
    send("POST", "/harbex/api/v1/files/upload/empty", "");
    send("PATCH", "/harbex/api/v1/upload/x", "abc");
    send("POST", "/harbex/api/v1/files?to=/upload/", "abc");
    EXPECT_EQ(used(), 1002u);
    sync_gate::lock([](sync_gate::Gate& g) { g.upload_limit = 0; });
}

TEST(GatewayRefresh, ConcurrentExpiredRequestsRefreshOnce) {
    HttpFixture service;
    script_refresh(service);
    service.on("GET", "/harbex/api/v1/things", [](const ReceivedRequest& q) {
        if (q.header("authorization") == "Bearer new")
            return FixtureReply::json(200, R"({"ok":1})");
        auto expired = FixtureReply::json(401, R"({"code":401,"message":"expired"})");
        expired.fault = Fault::stall_before_headers;  // both must carry the old token
        return expired;
    });
    GatewayHarness gw(against(service));
    harbex_test::HttpReply a, b;
    std::thread first([&] { a = gw.get("/harbex/api/v1/things"); });
    std::thread second([&] { b = gw.get("/harbex/api/v1/things"); });
    ASSERT_TRUE(service.wait_for_stalled(2));
    service.release_stalls();
    first.join();
    second.join();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(b.status, 200);
    EXPECT_EQ(refreshes(service), 1u);
    EXPECT_EQ(gw.state().vault.access().value_or(""), "new");
    auto sent = service.requests("POST", "/harbex/api/v1/auth/refresh");
    EXPECT_EQ(sent[0].body, R"({"refresh_token":"r1"})");
}

TEST(GatewayRefresh, TokenChangedMeanwhileRetriesWithoutRefreshing) {
    HttpFixture service;
    script_refresh(service);
    service.on("GET", "/harbex/api/v1/things", [](const ReceivedRequest& q) {
        if (q.header("authorization") != "Bearer old")
            return FixtureReply::json(200, "{}");
        auto expired = FixtureReply::json(401, "{}");
        expired.fault = Fault::stall_before_headers;
        return expired;
    });
    GatewayHarness gw(against(service));
    harbex_test::HttpReply got;
    std::thread page([&] { got = gw.get("/harbex/api/v1/things"); });
    ASSERT_TRUE(service.wait_for_stalled(1));
    gw.state().vault.set({"other", "r9"});
    service.release_stalls();
    page.join();
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(refreshes(service), 0u);
    EXPECT_EQ(service.requests().back().header("authorization").value_or(""), "Bearer other");
}

TEST(GatewayRefresh, TheRetrySendsTheSameBody) {
    HttpFixture service;
    script_refresh(service);
    service.on("POST", "/harbex/api/v1/things", [](const ReceivedRequest& q) {
        bool fresh = q.header("authorization") == "Bearer new";
        return FixtureReply::json(fresh ? 200 : 401, "{}");
    });
    GatewayHarness gw(against(service));
    HttpRequest r;
    r.method = "POST";
    r.target = "/harbex/api/v1/things";
    r.headers = {{"Content-Type", "application/octet-stream"}};
    r.body = std::string(3 * kMiB, 'q') + "end";
    auto got = gw.send(r);
    EXPECT_EQ(got.status, 200);
    auto sent = service.requests("POST", "/harbex/api/v1/things");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, r.body);
    EXPECT_EQ(sent[1].body, r.body);
}

TEST(GatewayRefresh, FailedRefreshEndsTheSessionAndReturnsTheFirst401) {
    HttpFixture service;
    script_refresh(service, R"({"code":10001,"message":"refresh expired","data":null})");
    service.on("GET", "/harbex/api/v1/things",
               FixtureReply::json(401, R"({"message":"first","refresh_token":"leak"})",
                                  {{"WWW-Authenticate", "Bearer"}}));
    GatewayHarness gw(against(service));
    auto got = gw.get("/harbex/api/v1/things");
    EXPECT_EQ(got.status, 401);
    EXPECT_EQ(got.body, R"({"message":"first"})");
    EXPECT_EQ(got.header("www-authenticate").value_or(""), "Bearer");
    EXPECT_EQ(refreshes(service), 1u);
    EXPECT_FALSE(gw.state().vault.current());
    // Logged out now: the next 401 tries no refresh request, and nothing carries a token.
    auto again = gw.get("/harbex/api/v1/things");
    EXPECT_EQ(again.status, 401);
    EXPECT_EQ(refreshes(service), 1u);
    EXPECT_FALSE(service.requests().back().header("authorization"));
}

TEST(GatewayRefresh, SecondUnauthorizedGoesToThePage) {
    HttpFixture service;
    script_refresh(service);
    service.on("GET", "/harbex/api/v1/things", [](const ReceivedRequest& q) {
        bool retried = q.header("authorization") == "Bearer new";
        return FixtureReply::json(401, retried ? R"({"n":2})" : R"({"n":1})");
    });
    GatewayHarness gw(against(service));
    auto got = gw.get("/harbex/api/v1/things");
    EXPECT_EQ(got.status, 401);
    EXPECT_EQ(got.body, R"({"n":2})");
    EXPECT_EQ(refreshes(service), 1u);
    EXPECT_EQ(gw.state().vault.access().value_or(""), "new");  // the session stays
}

TEST(GatewayRefresh, AuthPathsNeverRefresh) {
    HttpFixture service;
    script_refresh(service);
    service.set_fallback([](const auto&) { return FixtureReply::json(401, R"({"code":1})"); });
    GatewayHarness gw(against(service));
    for (const char* path :
         {"/harbex/api/v1/auth/email/login", "/harbex/api/v1/auth/logout",
          "/harbex/api/v1/auth/email/register", "/harbex/api/v1/auth/refresh/x"}) {
        HttpRequest r;
        r.method = "POST";
        r.target = path;
        r.body = "{}";
        EXPECT_EQ(gw.send(r).status, 401) << path;
    }
    EXPECT_EQ(refreshes(service), 0u);
    EXPECT_EQ(gw.state().vault.access().value_or(""), "old");
}
