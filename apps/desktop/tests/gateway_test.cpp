// The gateway server on a real loopback port: admission, routing, web-client files, the
// picked-file endpoint and the development-server path.

#include <gtest/gtest.h>

#include <brotli/decode.h>

#include <boost/beast/http.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "gateway/idle_watch.hpp"
#include "gateway/reply_head.hpp"
#include "gateway/routing.hpp"
#include "gateway/web_files.hpp"
#include "shell/embedded_web.hpp"
#include "support/env.hpp"
#include "support/gateway_fixture.hpp"
#include "support/http_fixture.hpp"
#include "tools/web_assets.hpp"

using namespace harbex_desktop;
using harbex_test::GatewayHarness;
using harbex_test::GatewaySetup;
using harbex_test::HttpFixture;
using harbex_test::HttpRequest;
using harbex_test::Reply;
using harbex_test::TempDir;
using harbex_test::write_file;

namespace fs = std::filesystem;

namespace {

// A web root as the build leaves it, plus a file outside it that must never be served.
struct WebRoot {
    // Declared before root because members are initialised in declaration order and root's
    // initialiser reads dir. Swapping the two would build the path from an unconstructed
    // directory.
    TempDir dir;
    fs::path root = dir / "web";
    // Builds the tree that the web-file tests look up by name, so a change here shows in their
    // tables. Several entries exist to be refused or to get the fallback type: "a b.js" is asked
    // for as "a%20b.js", and logo.PNG and .hidden have names that map to no specific content type.
    WebRoot() {
        fs::create_directories(root / "assets");
        fs::create_directories(root / "harbex");
        write_file(root / "index.html", "<html>index</html>");
        write_file(root / "assets" / "app.js", "app()");
        write_file(root / "harbex" / "app.js", "nested()");
        write_file(root / "app.js.map", "{}");
        write_file(root / "logo.PNG", "png");
        write_file(root / "a b.js", "spaced");
        write_file(root / ".hidden", "dotfile");
        write_file(dir / "secret.txt", "outside");
        // Two ways out of the root by symbolic link: leak.txt points straight at the outside file,
        // and up points at the folder above the root, so "up/secret.txt" names the same file
        // through a directory. Both targets exist, so a 404 for them comes from a refusal and not
        // from a missing file.
        fs::create_symlink(dir / "secret.txt", root / "leak.txt");
        fs::create_symlink(dir.path(), root / "up");
    }
};

// Setup for a gateway that serves files from root. The default API address is one the routing test
// expects to be unreachable, so a test that does not pass a service of its own gets 502 for
// whatever is forwarded to the API.
GatewaySetup with_root(const fs::path& root, std::string api = "http://127.0.0.1:9") {
    GatewaySetup s;
    s.web_root = root;
    s.api_origin = std::move(api);
    return s;
}

}  // namespace

TEST(GatewayAdmission, RefusesForeignHostsOriginsAndMissingSecretWithoutForwarding) {
    HttpFixture service;
    // The service answers 200 to whatever reaches it, so a 403 below can only come from the
    // gateway, and the fixture's request count tells whether anything was passed on.
    service.set_fallback([](const auto&) { return Reply::json(200, R"({"ok":1})"); });
    WebRoot web;
    GatewayHarness gw(with_root(web.root, service.url()));
    const std::string own = gw.host();
    const std::string other_port = "127.0.0.1:" + std::to_string(gw.port() + 1);

    // The two flags say what the harness adds by itself. A case with own_host false brings its own
    // Host headers, or none at all, and a case with secret false goes out without the launch
    // cookie unless its headers contain one.
    struct Case {
        const char* what;
        std::string target;
        std::vector<harbex_test::Header> headers;
        bool own_host, secret;
    };
    // Each case spoils one part of a request that would otherwise be admitted, so a 403 points at
    // that part. The doubled headers put the correct value first, which catches a check that reads
    // just the first Host or Origin. The apix case shows that the secret is required for whatever
    // starts with "/harbex/api", not just for the path segment.
    const std::vector<Case> refused = {
        {"localhost host",
         "/harbex/api/v1/files",
         {{"Host", "localhost:" + std::to_string(gw.port())}},
         false,
         true},
        {"other port", "/harbex/api/v1/files", {{"Host", other_port}}, false, true},
        {"host without port", "/harbex/api/v1/files", {{"Host", "127.0.0.1"}}, false, true},
        {"host with a dot", "/harbex/", {{"Host", own + "."}}, false, true},
        {"no host", "/harbex/api/v1/files", {}, false, true},
        {"two hosts",
         "/harbex/api/v1/files",
         {{"Host", own}, {"Host", "evil.example"}},
         false,
         true},
        {"dev origin", "/harbex/api/v1/files", {{"Origin", "http://127.0.0.1:5173"}}, true, true},
        {"localhost origin",
         "/harbex/api/v1/files",
         {{"Origin", "http://localhost:" + std::to_string(gw.port())}},
         true,
         true},
        {"https origin", "/harbex/api/v1/files", {{"Origin", "https://" + own}}, true, true},
        {"trailing slash origin",
         "/harbex/api/v1/files",
         {{"Origin", gw.origin() + "/"}},
         true,
         true},
        {"null origin", "/harbex/", {{"Origin", "null"}}, true, true},
        {"second origin",
         "/harbex/api/v1/files",
         {{"Origin", gw.origin()}, {"Origin", "http://evil"}},
         true,
         true},
        {"api without secret", "/harbex/api/v1/files", {}, true, false},
        {"api with wrong secret",
         "/harbex/api/v1/files",
         {{"Cookie", "harbex_gate=nope"}},
         true,
         false},
        {"secret in another cookie",
         "/harbex/api/v1/files",
         {{"Cookie", "x=" + gw.secret()}},
         true,
         false},
        {"websocket without secret", "/harbex/api/v1/ws", {}, true, false},
        {"file without secret", "/harbex/shell/file?token=abc", {}, true, false},
        {"apix without secret", "/harbex/apix", {}, true, false},
    };
    for (const auto& c : refused) {
        HttpRequest r;
        r.target = c.target;
        r.headers = c.headers;
        r.own_host = c.own_host;
        r.secret = c.secret;
        auto got = gw.send(r);
        EXPECT_EQ(got.status, 403) << c.what;
    }
    // Status alone would not prove that the request stayed here: the service could have received
    // it before the gateway answered 403.
    EXPECT_EQ(service.request_count(), 0u);

    // The same requests from the page itself pass; web files need no secret.
    HttpRequest page;
    // The secret flag is turned off further down because the Cookie header is written out here,
    // with the launch cookie between two others, as a browser would send it along with cookies of
    // other pages.
    page.target = "/harbex/api/v1/files";
    page.headers = {{"Origin", gw.origin()},
                    {"Cookie", "a=1; harbex_gate=" + gw.secret() + "; b=2"}};
    page.secret = false;
    EXPECT_EQ(gw.send(page).status, 200);
    HttpRequest files;
    files.target = "/harbex/";
    files.secret = false;
    EXPECT_EQ(gw.send(files).status, 200);
    // Two requests passed but one was counted: "/harbex/" was answered from the web root and did
    // not reach the service.
    EXPECT_EQ(service.request_count(), 1u);
}

// Checks the cookie reader directly. The name and the value must both match in full, while blanks
// around them and double quotes around the value are ignored. With the secret "s3", the values "s"
// and "s33" fail, which rules out prefix comparison in either direction, and "xharbex_gate" fails
// although it ends with the right name.
TEST(GatewayAdmission, SecretCookieParsing) {
    namespace http = boost::beast::http;
    auto with_cookie = [](std::string value) {
        http::fields f;
        f.insert(http::field::cookie, value);
        return f;
    };
    EXPECT_TRUE(proxy::carries_secret(with_cookie("harbex_gate=s3"), "s3"));
    EXPECT_TRUE(proxy::carries_secret(with_cookie("a=b;  harbex_gate = s3 ;c"), "s3"));
    EXPECT_TRUE(proxy::carries_secret(with_cookie("harbex_gate=\"s3\""), "s3"));
    EXPECT_FALSE(proxy::carries_secret(with_cookie("harbex_gate=s"), "s3"));
    EXPECT_FALSE(proxy::carries_secret(with_cookie("harbex_gate=s33"), "s3"));
    EXPECT_FALSE(proxy::carries_secret(with_cookie("xharbex_gate=s3"), "s3"));
    EXPECT_FALSE(proxy::carries_secret(with_cookie("harbex_gate="), ""));
}

// Other pages of the app's host can set cookies for the app's paths (cookies are kept per host,
// not per port): 40 of 3.9 kB, far past the header limit, leave the app's requests working, and
// the service never sees them. A header that is large by itself is still refused.
TEST(GatewayAdmission, CookiesOfOtherPagesAreIgnoredBeforeTheHeaderLimit) {
    HttpFixture service;
    service.set_fallback([](const auto&) { return Reply::json(200, R"({"ok":1})"); });
    WebRoot web;
    GatewayHarness gw(with_root(web.root, service.url()));
    // Forty cookies of about 3.9 kB come to 156390 bytes: ten of 3909 bytes, with one-digit
    // numbers in their names, and thirty of 3910. Each ends in "; " so that another cookie can be
    // appended directly.
    std::string flood;
    for (int i = 0; i < 40; ++i)
        flood += "flood" + std::to_string(i) + "=" + std::string(3900, 'x') + "; ";
    // One Cookie header as a browser sends it: longer than any field a library would form.
    auto status_of = [&](const std::string& target, const std::string& extra) {
        // The request is written out by hand to keep the cookies in a single header line of that
        // length. The extra argument must bring its own line ending, since the blank line that
        // ends the head follows it directly.
        const std::string reply = harbex_test::raw_exchange(
            gw.port(), "GET " + target + " HTTP/1.1\r\nHost: " + gw.host() +
                           "\r\nConnection: close\r\n" + extra + "\r\n");
        // Keeps the status line alone. If the reply has no line break, find returns npos and
        // substr keeps the whole text, so a failed comparison shows what came back.
        return reply.substr(0, reply.find("\r\n"));
    };
    // The launch cookie is placed last, first and in the middle of the flood, so a reader that
    // stops early or looks just at one end of the header fails in at least one round.
    for (const std::string& cookies : {flood + gw.cookie(), gw.cookie() + "; " + flood + "tail=1",
                                       flood + gw.cookie() + "; z=1"}) {
        EXPECT_EQ(status_of("/harbex/api/v1/files", "Cookie: " + cookies + "\r\n"),
                  "HTTP/1.1 200 OK");
        EXPECT_EQ(status_of("/harbex/", "Cookie: " + cookies + "\r\n"), "HTTP/1.1 200 OK");
    }
    // Three rounds sent six requests, but the three for "/harbex/" were answered from the web
    // root, leaving three for the service. ASSERT is used because the loop below would prove
    // nothing over an empty list.
    ASSERT_EQ(service.request_count(), 3u);
    // The launch cookie is removed before forwarding as well, not just the foreign ones. A missing
    // Cookie header and an empty one both count as a pass.
    for (const auto& seen : service.requests())
        EXPECT_EQ(seen.header("cookie").value_or(""), "");

    // Without the secret among them they admit nothing.
    EXPECT_EQ(status_of("/harbex/api/v1/files", "Cookie: " + flood + "\r\n"),
              "HTTP/1.1 403 Forbidden");
    // The rest of the head keeps its limit.
    EXPECT_EQ(status_of("/harbex/api/v1/files", "Cookie: " + gw.cookie() + "\r\nX-Large: " +
                                                    std::string(70 * 1024, 'y') + "\r\n"),
              "HTTP/1.1 400 Bad Request");
    // Neither the request without the secret nor the one with the 71680-character header got as
    // far as the service.
    EXPECT_EQ(service.request_count(), 3u);

    // append_own_cookies adds to what the string already holds, so it can be called once for every
    // Cookie line of a head. It keeps repeated launch cookies in order, drops blanks around name
    // and value, and adds no separator for a line that has none of ours: after "c=3" the string is
    // still "harbex_gate=s3".
    std::string own;
    proxy::append_own_cookies("a=1; harbex_gate=s3; b=2", own);
    proxy::append_own_cookies("c=3", own);
    proxy::append_own_cookies(" harbex_gate = s4 ", own);
    EXPECT_EQ(own, "harbex_gate=s3; harbex_gate=s4");
}

// First sends requests to the fixed paths through a running gateway, then checks the path helpers
// directly. The gateway uses the default API address, so a forwarded request can be told from one
// answered locally by its 502.
TEST(GatewayRouting, FixedPathsAndMethods) {
    WebRoot web;
    GatewayHarness gw(with_root(web.root));
    HttpRequest post;
    post.method = "POST";
    post.target = "/harbex/api/v1/ws";
    auto refused = gw.send(post);
    // The WebSocket path and the file endpoint refuse POST by method, before looking at the rest:
    // the token "x" in the next request is not a real one, yet the answer is 405 and not 404.
    EXPECT_EQ(refused.status, 405);
    post.target = "/harbex/shell/file?token=x";
    EXPECT_EQ(gw.send(post).status, 405);
    // A GET that is no WebSocket upgrade gets the standard refusal, not the fallback.
    EXPECT_EQ(gw.get("/harbex/api/v1/ws").status, 400);
    // The trailing-slash variant is an ordinary API path (nothing listens upstream).
    auto api = gw.get("/harbex/api/v1/ws/");
    // 502 proves that the request was forwarded. Had the slash variant been treated as the
    // WebSocket path, a plain GET would have been answered 400 as above.
    EXPECT_EQ(api.status, 502);
    EXPECT_EQ(api.body, "无法连接云盘服务");

    // The API test is a plain prefix comparison, so "/harbex/apix" counts as API and needs the
    // secret. A path without the leading "/harbex" does not count, even if it looks like an API
    // path of the service.
    EXPECT_TRUE(proxy::is_api_path("/harbex/api"));
    EXPECT_TRUE(proxy::is_api_path("/harbex/apix"));
    EXPECT_FALSE(proxy::is_api_path("/harbex/ap"));
    EXPECT_FALSE(proxy::is_api_path("/api/v1/files"));
    // The one rule by which the gateway routes and the shell judges the window's page.
    for (const char* page : {"/harbex/", "/", "/harbex/ap", "/harbex/%61pi/x", "/harbex/shellx",
                             "/harbex//api/x", "/HARBEX/api/x"})
        EXPECT_TRUE(proxy::is_page_path(page)) << page;
    // The two reserved areas end differently. For the API the bare prefix is enough, so
    // "/harbex/apix/y" is no page, while "shell" must be a whole segment, so "/harbex/shellx"
    // above is one. Paths are compared as written: "%61pi", a doubled slash and upper case all
    // stay pages.
    for (const char* other : {"/harbex/api", "/harbex/api/..%2Fx", "/harbex/apix/y",
                              "/harbex/shell", "/harbex/shell/file", "/harbex/shell/x"})
        EXPECT_FALSE(proxy::is_page_path(other)) << other;
    // A request line may name a full URL. The scheme and authority are cut off and the path and
    // query remain, so routing sees the same text for both forms.
    auto t = proxy::split_target("http://127.0.0.1:1/harbex/x?q=1");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->path, "/harbex/x");
    EXPECT_EQ(t->path_and_query(), "/harbex/x?q=1");
    // An empty query keeps its question mark, so the target is passed on exactly as it was sent.
    EXPECT_EQ(proxy::split_target("/a?")->path_and_query(), "/a?");
    EXPECT_FALSE(proxy::split_target("nonsense"));
}

// Requests a browser marks as coming from outside the origin they go to, paths a server may
// resolve outside the API, and request lines naming another authority: refused, never forwarded.
TEST(GatewayAdmission, RefusesCrossSiteDotSegmentsAndForeignAuthorities) {
    // Escapes are undone more than once before the check: "%25252e" becomes "%252e", then "%2e",
    // then ".". Backslashes and encoded separators split segments like a slash does, which is how
    // "v1%5c..%5cx" comes to contain a ".." segment. A single "." counts as well.
    for (const char* dot :
         {"/harbex/api/../x", "/harbex/api/v1/..", "/harbex/api/./x", "/harbex/api/%2e%2e/x",
          "/harbex/api/%2E./x", "/harbex/api/.%2e", "/harbex/api/%252e%252e/x",
          "/harbex/api/%25252e%25252e/x", "/harbex/api/v1\\..\\x", "/harbex/api/v1%5c..%5cx",
          "/harbex/api/..%2fx", "/harbex/api/v1%2f%2e%2e%2fx", "/.."})
        EXPECT_TRUE(proxy::has_dot_segment(dot)) << dot;
    // A dot segment is exactly one or two dots. "...", "..c" and ".x" are ordinary names,
    // "%2e%2e%2e" decodes to three dots and is ordinary too, and the malformed escape "%zz" does
    // not turn a path into a dotted one.
    for (const char* plain : {"/harbex/api/v1/files", "/harbex/api/v1/a.b/..c/...", "/harbex/.x",
                              "/harbex/api/v1/%2e%2e%2e", "/harbex/api/%zz/x", "/", ""})
        EXPECT_FALSE(proxy::has_dot_segment(plain)) << plain;

    HttpFixture service;
    service.set_fallback([](const auto&) { return Reply::json(200, R"({"ok":1})"); });
    WebRoot web;
    GatewayHarness gw(with_root(web.root, service.url()));
    // The documents flag sends the request to the document origin instead of the app's own. The
    // same target can have opposite results there, so a case is read from target and flag
    // together.
    struct Case {
        std::string target;
        std::vector<harbex_test::Header> headers;
        bool documents;
        int status;
    };
    const std::string office = "/harbex/api/v1/office-proxy/a";
    // The rows go from fetch metadata to dotted paths, then the document origin's prefix, then
    // full URLs in the request line. As with Host and Origin, a second Sec-Fetch-Site value cannot
    // hide behind an acceptable first one. A semicolon is refused in the path, even encoded twice
    // as "%253B", but allowed in the query, as "?v=1;2" shows.
    const std::vector<Case> cases = {
        {"/harbex/api/v1/files", {{"Sec-Fetch-Site", "same-origin"}}, false, 200},
        {"/harbex/api/v1/files", {{"Sec-Fetch-Site", "none"}}, false, 200},
        {"/harbex/api/v1/files", {{"Sec-Fetch-Site", "same-site"}}, false, 403},
        {"/harbex/api/v1/files", {{"Sec-Fetch-Site", "cross-site"}}, false, 403},
        {"/harbex/api/v1/files", {{"Sec-Fetch-Site", "Cross-Site"}}, false, 403},
        {"/harbex/api/v1/files",
         {{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Site", "cross-site"}},
         false,
         403},
        {"/harbex/api/v1/ws", {{"Sec-Fetch-Site", "same-site"}}, false, 403},
        {"/harbex/shell/file?token=abcdefabcdefabcdef",
         {{"Sec-Fetch-Site", "cross-site"}},
         false,
         403},
        // The page's own files may be framed or linked from anywhere: they hold no session.
        {"/harbex/", {{"Sec-Fetch-Site", "cross-site"}}, false, 200},
        // The app and the document origin are different sites: neither reaches the other's
        // session, and the document origin's own pages are "same-origin" there.
        {office, {{"Sec-Fetch-Site", "same-site"}}, true, 403},
        {office, {{"Sec-Fetch-Site", "same-origin"}}, true, 200},
        {office, {{"Sec-Fetch-Site", "none"}}, true, 200},
        {office, {{"Sec-Fetch-Site", "cross-site"}}, true, 403},
        {"/harbex/api/v1/%2e%2e/%2e%2e/x", {}, false, 403},
        {"/harbex/api/v1/office-proxy/%2e%2e/%2e%2e/files", {}, true, 403},
        // The document origin forwards the office-proxy prefix only, with no parameter a server
        // could cut away and no dot segment in any spelling.
        {"/harbex/api/v1/auth/me;/api/v1/office-proxy/", {}, true, 403},
        {"/harbex/api/v1/office-proxy/..;/..;/auth/me", {}, true, 403},
        {"/harbex/api/v1/office-proxy/a;/../../auth/me", {}, true, 403},
        {"/harbex/api/v1/office-proxy/a%3b/x", {}, true, 403},
        {"/harbex/api/v1/office-proxy/a%253B/x", {}, true, 403},
        {"/harbex/api/v1/office-proxy/.%2E/.%2E/auth/me", {}, true, 403},
        {"/harbex/api/v1/office-proxy/%252e%252e/auth/me", {}, true, 403},
        {"/harbex/api/v1/office-proxy/..%2f..%2fauth/me", {}, true, 403},
        {"/harbex/api/v1/office-proxy%2f..%2f..%2fauth/me", {}, true, 403},
        {"/harbex/api/v1/office-proxy/..\\..\\auth/me", {}, true, 403},
        {"/harbex/api/v1/x/../office-proxy/a", {}, true, 403},
        {"/harbex/api/v1/auth/me?next=/harbex/api/v1/office-proxy/", {}, true, 403},
        {"/harbex/x/api/v1/office-proxy/a", {}, true, 403},
        {"/harbex/api/v1/office-proxy", {}, true, 403},
        {"/harbex/api/v1/office-proxy/web-apps/a.b/api.js?v=1;2", {}, true, 200},
        {"http://" + gw.host() + "/harbex/api/v1/files", {}, false, 200},
        {"http://evil.example/harbex/api/v1/files", {}, false, 403},
        {"http://evil.example/harbex/", {}, false, 403},
        {"https://" + gw.host() + "/harbex/", {}, false, 403},
        {"http://" + gw.document_host() + "/harbex/api/v1/files", {}, false, 403},
        {"http://" + gw.host() + office, {}, true, 403},
        {"http://" + gw.document_host() + office, {}, true, 200},
    };
    // Counted while the table runs, so a new row needs no change to a fixed total. With the rows
    // above it ends at seven.
    std::size_t forwarded = 0;
    for (const auto& c : cases) {
        HttpRequest r;
        r.target = c.target;
        r.headers = c.headers;
        r.documents = c.documents;
        auto got = gw.send(r);
        EXPECT_EQ(got.status, c.status)
            << c.target << " " << (c.headers.empty() ? "" : c.headers[0].value);
        // A 200 for "/harbex/" comes from the web root and must not be counted. The text is
        // searched for anywhere in the target because full URLs have the scheme and host in front
        // of the path.
        if (c.status == 200 && c.target.find("/harbex/api") != std::string::npos)
            ++forwarded;
    }
    // Equality checks both directions: refused requests did not reach the service, and admitted
    // ones reached it once each, without a repeat.
    EXPECT_EQ(service.request_count(), forwarded);
}

TEST(GatewayWebFiles, ServesTheWebRoot) {
    WebRoot web;
    GatewayHarness gw(with_root(web.root));
    // An empty type means that the content type and the caching headers are not checked for that
    // row, which is how the 404 rows are written.
    struct Case {
        std::string target;
        int status;
        std::string body;
        std::string type;
    };
    const std::string html = "text/html; charset=utf-8";
    const std::string js = "text/javascript; charset=utf-8";
    // A path that names no file gets the index page when its last piece looks like a page address,
    // as "files/123" or the folder "assets" do, but a missing "missing.js" is a 404 so that a
    // script request is not answered with HTML. Just one leading "/harbex" is removed, so
    // "/harbex/harbex/app.js" finds the nested file. "a%20b.js" is a 404 although "a b.js" exists:
    // escapes are not turned into file names.
    const std::vector<Case> cases = {
        {"/", 200, "<html>index</html>", html},
        {"/harbex", 200, "<html>index</html>", html},
        {"/harbex/", 200, "<html>index</html>", html},
        {"/harbex/index.html", 200, "<html>index</html>", html},
        {"/harbex/?page=2", 200, "<html>index</html>", html},
        {"/harbex/files/123", 200, "<html>index</html>", html},
        {"/harbex/assets", 200, "<html>index</html>", html},
        {"/harbex/assets/app.js", 200, "app()", js},
        {"/assets/app.js", 200, "app()", js},
        {"/harbex/harbex/app.js", 200, "nested()", js},
        {"/harbex/./index.html", 200, "<html>index</html>", html},
        {"/harbex/%2e/assets/./app.js", 200, "app()", js},
        {"/harbex/app.js.map", 200, "{}", "application/json"},
        {"/harbex/logo.PNG", 200, "png", "application/octet-stream"},
        {"/harbex/.hidden", 200, "dotfile", "application/octet-stream"},
        {"/harbex/assets/missing.js", 404, "页面不存在", ""},
        {"/harbex/a%20b.js", 404, "页面不存在", ""},
        // Traversal in every spelling, and symbolic links leading out of the root.
        {"/harbex/a/../index.html", 404, "页面不存在", ""},
        {"/harbex/a\\..\\index.html", 404, "页面不存在", ""},
        {"/harbex//etc/hosts", 404, "页面不存在", ""},
        {"/harbex/files/", 404, "页面不存在", ""},
        {"/harbex/%2e%2e/secret.txt", 404, "页面不存在", ""},
        {"/harbex/%2E%2E/secret.txt", 404, "页面不存在", ""},
        {"/harbex/.%2e/secret.txt", 404, "页面不存在", ""},
        {"/harbex/up%2fsecret.txt", 404, "页面不存在", ""},
        {"/harbex/up%5csecret.txt", 404, "页面不存在", ""},
        {"/harbex/x%00.js", 404, "页面不存在", ""},
        {"/harbex/leak.txt", 404, "页面不存在", ""},
        {"/harbex/up/secret.txt", 404, "页面不存在", ""},
    };
    for (const auto& c : cases) {
        auto got = gw.get(c.target);
        EXPECT_EQ(got.status, c.status) << c.target;
        EXPECT_EQ(got.body, c.body) << c.target;
        // Only the app's own pages may frame what the web files serve, answers included.
        EXPECT_EQ(got.header("content-security-policy").value_or(""), "frame-ancestors 'self'")
            << c.target;
        EXPECT_EQ(got.header("x-frame-options").value_or(""), "SAMEORIGIN") << c.target;
        if (!c.type.empty()) {
            EXPECT_EQ(got.header("content-type").value_or(""), c.type) << c.target;
            // The three counts are added up so that one comparison shows that none of these
            // headers is present. Web files are sent without caching or range support.
            EXPECT_EQ(got.count("cache-control") + got.count("etag") + got.count("accept-ranges"),
                      0u);
        }
    }
    // Any method, and HEAD without the body.
    HttpRequest head;
    // HEAD must report the length GET would send, here the five bytes of "app()", with no body
    // after it.
    head.method = "HEAD";
    head.target = "/harbex/assets/app.js";
    auto got = gw.send(head);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.header("content-length").value_or(""), "5");
    EXPECT_EQ(got.body, "");
    HttpRequest del;
    del.method = "DELETE";
    del.target = "/harbex/index.html";
    // The method does not matter for web files: DELETE is answered with the page like GET, and
    // nothing is deleted.
    EXPECT_EQ(gw.send(del).body, "<html>index</html>");
}

// The folder exists but is empty, so the page address that normally falls back to index.html has
// nothing to fall back to and must end in the ordinary 404 rather than an empty 200.
TEST(GatewayWebFiles, NoIndexMeansNoFallback) {
    TempDir dir;
    fs::create_directories(dir / "web");
    GatewayHarness gw(with_root(dir / "web"));
    auto got = gw.get("/harbex/files/1");
    EXPECT_EQ(got.status, 404);
    EXPECT_EQ(got.body, "页面不存在");
}

// Checks the mapping from URL path to file name without touching the disk. An empty result means
// refusal, not a missing file. The NUL case gives its length, 14, explicitly because a string_view
// made from the bare literal would stop at the NUL and test "/harbex/a" instead.
TEST(GatewayWebFiles, RelativeNameRules) {
    EXPECT_EQ(proxy::relative_name("/harbex"), "index.html");
    // Leading slashes are collapsed before the prefix is removed, and the prefix must be a whole
    // segment: "/harbexx/a.js" keeps its first piece. An empty piece further inside, as in "a//b",
    // is refused rather than collapsed.
    EXPECT_EQ(proxy::relative_name("///harbex/x.js"), "x.js");
    EXPECT_EQ(proxy::relative_name("/harbexx/a.js"), "harbexx/a.js");
    EXPECT_FALSE(proxy::relative_name("/harbex/a//b"));
    EXPECT_FALSE(proxy::relative_name("/harbex/a/%2E."));
    // "." pieces are left out, but one last names the folder, which is no file.
    EXPECT_EQ(proxy::relative_name("/harbex/./a/%2e/b.js"), "a/b.js");
    EXPECT_EQ(proxy::relative_name("/harbex/."), "index.html");
    EXPECT_FALSE(proxy::relative_name("/harbex/a/."));
    EXPECT_FALSE(proxy::relative_name("/harbex/a\\%2E"));
    // A NUL is refused as written as well as encoded, an encoded separator as well.
    EXPECT_FALSE(proxy::relative_name(std::string_view("/harbex/a\0b.js", 14)));
    EXPECT_FALSE(proxy::relative_name("/harbex/a%5Cb.js"));
    EXPECT_FALSE(proxy::relative_name("/harbex/a%00b.js"));
    // The type depends on the extension of the last path piece. In "v1.2/README" the dot belongs
    // to the folder, and in "assets/.css" it starts the name, so neither has an extension and both
    // get the generic type.
    EXPECT_EQ(proxy::content_type("a.mjs"), "text/javascript; charset=utf-8");
    EXPECT_EQ(proxy::content_type("a.wasm"), "application/wasm");
    EXPECT_EQ(proxy::content_type("a.woff2"), "font/woff2");
    EXPECT_EQ(proxy::content_type("a.svg"), "image/svg+xml");
    EXPECT_EQ(proxy::content_type("favicon.ico"), "image/x-icon");
    EXPECT_EQ(proxy::content_type("a.css"), "text/css; charset=utf-8");
    EXPECT_EQ(proxy::content_type("README"), "application/octet-stream");
    EXPECT_EQ(proxy::content_type("assets/app.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(proxy::content_type("v1.2/README"), "application/octet-stream");
    EXPECT_EQ(proxy::content_type("assets/.css"), "application/octet-stream");
}

namespace {

// An entry of the compiled-in table decoded here, independently of the gateway's own decoding.
std::string unpacked(const web_assets::Asset& asset) {
    // The table stores the decoded size, so the buffer can be made in one step. An entry that
    // decodes to more than it claims fails the status check below.
    std::string out(asset.identity_size, '\0');
    // The decoder takes the buffer's capacity through this variable and writes back the number of
    // bytes produced. The resize below uses that number, so an entry shorter than it claims yields
    // a shorter string and fails the comparisons made with it.
    std::size_t size = out.size();
    auto status = BrotliDecoderDecompress(asset.brotli.size(),
                                          reinterpret_cast<const uint8_t*>(asset.brotli.data()),
                                          &size, reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(status, BROTLI_DECODER_RESULT_SUCCESS);
    out.resize(size);
    return out;
}

// Picks the script that takes the most decoding, to give the racing readers in the concurrency
// test a good chance to overlap. Returns null if the build has no script, which the caller must
// check, and the first of several equally large ones.
const web_assets::Asset* largest_script() {
    const web_assets::Asset* largest = nullptr;
    for (const auto& a : web_assets::all())
        if (a.path.ends_with(".js") && (!largest || a.identity_size > largest->identity_size))
            largest = &a;
    return largest;
}

}  // namespace

// The hand-written head of a web file says what beast says for the same reply.
TEST(GatewayWebFiles, HeadReadsAsBeastWritesIt) {
    namespace bhttp = boost::beast::http;
    // The same shared bytes go into all the replies of the loops below. The head needs just their
    // length.
    auto bytes = std::make_shared<const std::string>("<html>index</html>");
    // Two versions, both connection modes and two statuses make eight heads. Version matters
    // because the default differs: HTTP/1.0 has to say keep-alive and HTTP/1.1 has to say close,
    // while the other two combinations need no Connection header.
    for (unsigned version : {10u, 11u}) {
        for (bool keep_alive : {true, false}) {
            for (unsigned status : {200u, 404u}) {
                proxy::WebFileReply reply{status, "text/html; charset=utf-8", bytes};
                bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(status),
                                                        version};
                // The headers are set in the order in which the hand-written head is expected to
                // list them. The comparison is of exact text, so another order here or there fails
                // the test even though it means the same in HTTP.
                res.set(bhttp::field::content_type, reply.content_type);
                res.set("Content-Security-Policy", "frame-ancestors 'self'");
                res.set("X-Frame-Options", "SAMEORIGIN");
                res.body() = *bytes;
                res.keep_alive(keep_alive);
                // Derives Content-Length from the body, so it has to come after the body is
                // assigned.
                res.prepare_payload();
                std::ostringstream beast;
                beast << res.base();
                EXPECT_EQ(proxy::web_file_head(version, reply, keep_alive), beast.str())
                    << version << " " << keep_alive << " " << status;
            }
        }
    }
}

// The whole reply's head is written by hand; beast's serializer is the reference.
TEST(GatewayReplyHead, ReadsAsBeastWritesIt) {
    namespace bhttp = boost::beast::http;
    using H = http::Headers;
    // The rows cover what beast does beyond copying: blanks and tabs around values are trimmed,
    // 299 has no name among its statuses, and an empty value is still written. Lengths are in
    // bytes, so the five characters of the 404 body count as 15. The 204 and 304 rows have no
    // body, as those statuses allow none.
    const std::vector<proxy::Reply> replies = {
        {200, {{"content-type", "application/json"}, {"x-content-type-options", "nosniff"}}, "{}"},
        {404, {}, "页面不存在"},
        {401, {{"WWW-Authenticate", " Bearer \t"}, {"etag", "\t\"a b\" "}}, "no"},
        {204, {{"content-length", "0"}, {"date", "Mon, 01 Jan 2024 00:00:00 GMT"}}, ""},
        {304, {{"etag", "\"1\""}}, ""},
        // The body's length replaces every length the reply named, in any spelling.
        {200, {{"Content-Length", "99"}, {"vary", "accept"}, {"CONTENT-LENGTH", "1"}}, "12345"},
        {299, {{"content-type", "text/plain"}}, "odd"},
        {502, {{"content-type", "text/plain; charset=utf-8"}, {"empty", ""}}, "无法连接云盘服务"},
    };
    for (unsigned version : {10u, 11u}) {
        for (bool keep_alive : {true, false}) {
            for (const auto& reply : replies) {
                bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(reply.status),
                                                        version};
                // The lambda-free loop inserts rather than sets, so repeated names are kept as the
                // reply lists them. The two Content-Length entries are then both replaced when the
                // payload is prepared, leaving a single 5 for "12345".
                for (const auto& h : reply.headers)
                    res.insert(h.name, h.value);
                res.body() = reply.body;
                res.keep_alive(keep_alive);
                res.prepare_payload();
                std::ostringstream beast;
                beast << res.base();
                // The head is appended to a string that already has content. The prefix shows that
                // the function neither clears nor overwrites what was there.
                std::string head = "kept:";
                ASSERT_TRUE(proxy::whole_reply_head(head, version, reply, keep_alive));
                EXPECT_EQ(head, "kept:" + beast.str())
                    << version << " " << keep_alive << " " << reply.status;
            }
        }
    }
    // What beast handles its own way is left to it, and nothing is written.
    const std::vector<proxy::Reply> theirs = {
        {200, H{{"Connection", "upgrade"}}, ""},
        {200, H{{"x", std::string(70000, 'a')}}, ""},
        {99, H{}, ""},
        {1000, H{}, ""},
    };
    // The four refused replies are one that brings its own Connection header, one with a
    // 70000-character value, and two whose status is not a three-digit number. The caller has to
    // look at the result and take another route on false, and it can do so with the same string
    // because nothing was appended.
    for (const auto& reply : theirs) {
        std::string head;
        EXPECT_FALSE(proxy::whole_reply_head(head, 11, reply, true)) << reply.status;
        EXPECT_TRUE(head.empty());
    }
}

TEST(GatewayWebFiles, ServesTheEmbeddedBuild) {
    if (!web_assets::embedded())
        GTEST_SKIP() << "the shell was built without a web build";
    // No web root is given, so the files can come just from the table compiled into the program.
    GatewaySetup setup;
    setup.embedded_web = true;
    GatewayHarness gw(setup);
    // Every entry with its exact bytes and its type, the second time as the first.
    for (int round = 0; round < 2; ++round) {
        // The first round makes the gateway decode the entries and the second asks for them again,
        // so a reply that is right once and damaged when reused is noticed. Paths in the table
        // start with a slash, hence the prefix without one.
        for (const auto& asset : web_assets::all()) {
            const std::string target = "/harbex" + std::string(asset.path);
            auto got = gw.get(target);
            ASSERT_EQ(got.status, 200) << target;
            // Compared inside EXPECT_TRUE so that a mismatch prints the target instead of the
            // contents of a whole script.
            EXPECT_TRUE(got.body == unpacked(asset)) << target;
            EXPECT_EQ(got.header("content-type").value_or(""), proxy::content_type(asset.path))
                << target;
        }
    }
    // Looked up without the leading slash and dereferenced unchecked, so an embedded build has to
    // contain index.html for this test to run.
    auto index = *web_assets::find("index.html");
    struct Case {
        std::string target;
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"/", 200, unpacked(index)},
        {"/harbex/files/123", 200, unpacked(index)},
        {"/harbex/assets/missing.js", 404, "页面不存在"},
        {"/harbex/%2e%2e/index.html", 404, "页面不存在"},
        {"/harbex/./index.html", 200, unpacked(index)},
    };
    for (const auto& c : cases) {
        auto got = gw.get(c.target);
        EXPECT_EQ(got.status, c.status) << c.target;
        EXPECT_TRUE(got.body == c.body) << c.target;
        EXPECT_EQ(got.header("content-security-policy").value_or(""), "frame-ancestors 'self'")
            << c.target;
        EXPECT_EQ(got.header("x-frame-options").value_or(""), "SAMEORIGIN") << c.target;
    }
    HttpRequest head;
    head.method = "HEAD";
    head.target = "/harbex/index.html";
    auto got = gw.send(head);
    EXPECT_EQ(got.status, 200);
    // The length announced is that of the decoded page, not of the compressed bytes kept in the
    // table.
    EXPECT_EQ(got.header("content-length").value_or(""), std::to_string(index.identity_size));
    EXPECT_EQ(got.body, "");
}

// The first requests of a page arrive together on several connections and threads: each file
// is decoded once, and every reply, the racing first ones included, carries all its bytes.
TEST(GatewayWebFiles, EmbeddedFilesServedConcurrentlyFromOneCopy) {
    if (!web_assets::embedded())
        GTEST_SKIP() << "the shell was built without a web build";
    // Read directly, without a gateway, because the shared copy can be seen just by comparing
    // pointers. The second half then repeats the load through HTTP.
    window::EmbeddedWebFiles files;
    const auto* script = largest_script();
    ASSERT_NE(script, nullptr);
    const std::string name(script->path.substr(1));
    // Sized before the threads start, so that each of them writes to an element of its own and the
    // vector does not reallocate under them.
    std::vector<proxy::WebBytes> first(8);
    {
        // The inner block matters: jthread joins in its destructor, so all eight results are
        // written before the loop below reads them. The index is captured by value because the
        // loop goes on changing it.
        std::vector<std::jthread> racing;
        for (std::size_t i = 0; i < first.size(); ++i)
            racing.emplace_back([&, i] { first[i] = files.read(name); });
    }
    for (const auto& bytes : first) {
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes.get(), first[0].get());  // one copy, whoever decoded first
    }
    // The pointers show that the copy is shared, and this line shows that its contents are right.
    // The read after it shows that the copy is kept for later requests too.
    EXPECT_TRUE(*first[0] == unpacked(*script));
    EXPECT_EQ(files.read(name).get(), first[0].get());

    GatewaySetup setup;
    setup.embedded_web = true;
    GatewayHarness gw(setup);
    const std::string want_script = unpacked(*script);
    const std::string want_index = unpacked(*web_assets::find("index.html"));
    // The threads just count failures, and a single check after they are joined reports them.
    // Eight threads with ten rounds of two requests make 160 replies, compared against strings
    // that are unpacked beforehand and merely read by the threads.
    std::atomic<int> wrong{0};
    {
        std::vector<std::jthread> pages;
        for (int t = 0; t < 8; ++t) {
            pages.emplace_back([&] {
                for (int i = 0; i < 10; ++i) {
                    auto s = gw.get("/harbex" + std::string(script->path));
                    auto x = gw.get("/harbex/index.html");
                    if (s.status != 200 || s.body != want_script || x.status != 200 ||
                        x.body != want_index)
                        ++wrong;
                }
            });
        }
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(GatewayDevServer, ForwardsWithoutWebRoot) {
    HttpFixture dev;
    dev.on("GET", "/harbex/", Reply::text(200, "vite index", {{"Content-Type", "text/html"}}));
    GatewaySetup setup;
    setup.web_dev = dev.url();
    // Given so that the check for a missing authorization header below means something: the
    // gateway holds a session it could have attached.
    setup.tokens = session::Tokens{"tok", "ref"};
    GatewayHarness gw(setup);
    auto got = gw.get("/harbex/?x=1");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "vite index");
    auto seen = dev.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The query goes along unchanged. The launch cookie that the harness sends by default does
    // not, as the cookie check below shows.
    EXPECT_EQ(seen[0].target, "/harbex/?x=1");
    EXPECT_FALSE(seen[0].header("authorization"));  // the token never goes to the dev server
    EXPECT_FALSE(seen[0].header("cookie"));
    // The app's pages are framed by the app only, from the dev server as from the web files; a
    // dot segment the web files would refuse is not sent there either.
    EXPECT_EQ(got.header("content-security-policy").value_or(""), "frame-ancestors 'self'");
    EXPECT_EQ(got.header("x-frame-options").value_or(""), "SAMEORIGIN");
    // Without normalising, a server would read this path as "/harbex/api/v1/files" once the ".."
    // is resolved. The gateway answers with the web files' own 404, and the count of one shows
    // that the development server was not asked.
    auto dotted = gw.get("/harbex/a/../api/v1/files");
    EXPECT_EQ(dotted.status, 404);
    EXPECT_EQ(dotted.body, "页面不存在");
    EXPECT_EQ(dev.request_count(), 1u);

    HttpRequest big;
    big.method = "POST";
    big.target = "/harbex/upload";
    // One byte more than 16 MiB, 16777217 in all. The gateway answers by itself, with 502 and a
    // message about the size, and does not pass on a part of the body: the count below is still
    // one.
    big.body = std::string(16 * 1024 * 1024 + 1, 'x');
    auto refused = gw.send(big);
    EXPECT_EQ(refused.status, 502);
    EXPECT_EQ(refused.body, "请求体过大");
    EXPECT_EQ(dev.request_count(), 1u);
}

// With neither a web root nor a reachable development server, a page request ends in the same 502
// and message as an unreachable API.
TEST(GatewayDevServer, UnreachableDevServer) {
    GatewayHarness gw;  // no web root, the dev server's port is closed
    auto got = gw.get("/harbex/");
    EXPECT_EQ(got.status, 502);
    EXPECT_EQ(got.body, "无法连接云盘服务");
}

TEST(GatewayServer, KeepsConnectionsAliveAndRefusesGarbage) {
    WebRoot web;
    GatewayHarness gw(with_root(web.root));
    const std::string host = gw.host();
    // Both requests are sent at once on one connection. The first leaves the connection open and
    // the second closes it, so finding both bodies proves that the gateway goes on to read a
    // request that had already arrived behind the first.
    std::string two = "GET /harbex/assets/app.js HTTP/1.1\r\nHost: " + host +
                      "\r\n\r\nGET /harbex/index.html HTTP/1.1\r\nHost: " + host +
                      "\r\nConnection: close\r\n\r\n";
    auto out = harbex_test::raw_exchange(gw.port(), two);
    EXPECT_NE(out.find("app()"), std::string::npos);
    EXPECT_NE(out.find("<html>index</html>"), std::string::npos);
    auto bad = harbex_test::raw_exchange(gw.port(), "NOT HTTP AT ALL\r\n\r\n");
    // Searching backwards from position 0 can match just at the start, so this tests that the
    // reply begins with the 400 status line.
    EXPECT_EQ(bad.rfind("HTTP/1.1 400", 0), 0u) << bad;
}

// A keep-alive connection is closed once it has waited for its next request as long as the limit,
// never while a request is being answered, and each new wait starts the limit anew. Judged by
// the order of events, not by how fast the machine runs.
TEST(GatewayServer, IdleConnectionsCloseAtTheLimitOfTheirWait) {
    namespace asio = boost::asio;
    using asio::ip::tcp;
    using Clock = std::chrono::steady_clock;
    // The watch is tested on plain sockets with its own io_context, without a gateway. The test
    // runs the context itself and so decides when timers and handlers may fire.
    asio::io_context io;
    tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    auto connected = [&] {
        auto pair = std::make_unique<std::pair<tcp::socket, tcp::socket>>(io, io);
        // A blocking connect before accept works on one thread because the system completes the
        // handshake into the acceptor's queue. Port 0 in the acceptor above lets the system choose
        // a free one, so the address has to be read back here.
        pair->first.connect(acceptor.local_endpoint());
        acceptor.accept(pair->second);
        return pair;
    };

    // Busy when the limit comes: the connection stays.
    auto busy = connected();
    auto watch = std::make_shared<proxy::IdleWatch>(busy->second, std::chrono::milliseconds(100));
    // The wait begins and ends before the context runs, which leaves a started limit that must
    // have been called off. Running for 300 ms, three times the limit, would close the socket if
    // it had not been.
    watch->waiting();
    watch->busy();
    io.run_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(busy->second.is_open());
    watch->stop();
    io.restart();  // the run above ran out of work

    // Waiting: closed, a whole limit after the last wait began.
    constexpr auto kLimit = std::chrono::seconds(1);
    auto idle = connected();
    watch = std::make_shared<proxy::IdleWatch>(idle->second, kLimit);
    std::optional<Clock::time_point> closed;
    char byte = 0;
    // The peer sends nothing, so this read can end only when the socket is closed, and its handler
    // records when that happened. The buffer and the time live until the end of the test, beyond
    // the handler.
    idle->second.async_read_some(
        asio::buffer(&byte, 1),
        [&](boost::system::error_code, std::size_t) { closed = Clock::now(); });
    watch->waiting();
    io.run_for(std::chrono::milliseconds(20));
    watch->busy();
    // Taken before the second wait starts, so the measured span can be longer than the real one
    // but not shorter. The first wait began at least about 20 ms earlier: a limit still counted
    // from there would close the socket roughly 980 ms after this point and fail the comparison
    // with one second.
    const auto again = Clock::now();
    watch->waiting();
    const auto give_up = again + std::chrono::seconds(30);
    // Runs in slices of at most 100 ms so that both conditions are looked at again. The 30 seconds
    // keep a broken watch from hanging the test. No upper bound on the closing time is checked,
    // since a slow machine may be late.
    while (!closed && Clock::now() < give_up)
        io.run_one_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(closed.has_value());
    EXPECT_FALSE(idle->second.is_open());
    EXPECT_GE(*closed - again, kLimit);
    watch->stop();
}

TEST(GatewayShellFile, ServesPickedFilesByToken) {
    TempDir dir;
    write_file(dir / "ten.bin", "0123456789");
    write_file(dir / "empty.bin", "");
    GatewayHarness gw;
    // The entries come back in the order of the paths, which is what the two token variables below
    // rely on.
    auto entries = gw.state().import_paths({dir / "ten.bin", dir / "empty.bin"});
    ASSERT_TRUE(entries.ok()) << entries.error();
    const std::string ten = (*entries)[0].token, empty = (*entries)[1].token;

    auto whole = gw.get("/harbex/shell/file?token=" + ten);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, "0123456789");
    EXPECT_EQ(whole.header("content-type").value_or(""), "application/octet-stream");
    EXPECT_EQ(whole.header("accept-ranges").value_or(""), "bytes");
    EXPECT_EQ(whole.header("cache-control").value_or(""), "no-store");
    EXPECT_FALSE(whole.header("content-range"));

    // A range without a value means that the Content-Range header must be missing altogether, not
    // just empty.
    struct Case {
        std::string target;
        std::vector<harbex_test::Header> headers;
        int status;
        std::string body;
        std::optional<std::string> range;
    };
    // An end past the file is cut to its last byte, so "0-999" of ten bytes becomes "0-9/10". A
    // plus sign is accepted, a blank header means the whole file as 206, and a value that is not
    // ASCII is ignored, giving a plain 200. Reversed and multiple ranges get 416 with the size.
    // The empty file answers "0-" with 206, no bytes and no Content-Range, as there is no last
    // byte to name.
    const std::vector<Case> cases = {
        {"?token=" + ten, {{"Range", "bytes=2-4"}}, 206, "234", "bytes 2-4/10"},
        {"?token=" + ten, {{"Range", "bytes=+3-"}}, 206, "3456789", "bytes 3-9/10"},
        {"?other=1&token=" + ten + "&x",
         {{"Range", "bytes=0-999"}},
         206,
         "0123456789",
         "bytes 0-9/10"},
        {"?token=" + ten, {{"Range", "   "}}, 206, "0123456789", "bytes 0-9/10"},
        {"?token=" + ten, {{"Range", "bytes=5-2"}}, 416, "范围无效", "bytes */10"},
        {"?token=" + ten, {{"Range", "bytes=0-1,3-4"}}, 416, "范围无效", "bytes */10"},
        {"?token=" + ten, {{"Range", "bytes=\xC3\xA9"}}, 200, "0123456789", std::nullopt},
        {"?token=" + empty, {{"Range", "bytes=0-"}}, 206, "", std::nullopt},
        {"?token=" + empty, {}, 200, "", std::nullopt},
        {"?token=" + empty, {{"Range", "bytes=1-"}}, 416, "范围无效", "bytes */0"},
        {"?token=00000000000000000000000000000000", {}, 404, "文件不存在", std::nullopt},
        {"?token=short", {}, 404, "文件不存在", std::nullopt},
    };
    for (const auto& c : cases) {
        HttpRequest r;
        r.target = "/harbex/shell/file" + c.target;
        r.headers = c.headers;
        auto got = gw.send(r);
        EXPECT_EQ(got.status, c.status) << c.target;
        EXPECT_EQ(got.body, c.body) << c.target;
        EXPECT_EQ(got.header("content-range"), c.range) << c.target;
        // The 404 and 416 replies have a message as body but no content type, unlike the 400 for a
        // bad query further down.
        if (c.status == 404 || c.status == 416) {
            EXPECT_FALSE(got.header("content-type")) << c.target;
        }
    }
    // HEAD says what GET would send, and sends none of it.
    HttpRequest head;
    head.method = "HEAD";
    head.target = "/harbex/shell/file?token=" + ten;
    head.headers = {{"Range", "bytes=2-4"}};
    auto headed = gw.send(head);
    EXPECT_EQ(headed.status, 206);
    EXPECT_EQ(headed.header("content-length").value_or(""), "3");
    EXPECT_EQ(headed.header("content-range").value_or(""), "bytes 2-4/10");
    EXPECT_EQ(headed.body, "");

    // A percent-encoded token reads the same file.
    std::string encoded;
    // Writes each character as a percent sign and two hexadecimal digits, the high four bits
    // first: "5" is 0x35 and becomes "%35". It relies on the token being plain ASCII, since a
    // negative char would index outside the digit table.
    for (char ch : ten)
        encoded += "%" + std::string(1, "0123456789ABCDEF"[ch >> 4]) + "0123456789ABCDEF"[ch & 15];
    EXPECT_EQ(gw.get("/harbex/shell/file?token=" + encoded).body, "0123456789");

    // A missing query, an empty one, one without the field and one that names it twice are all
    // malformed requests and get 400. A well-formed token that is unknown gets 404 instead, as in
    // the table above.
    for (std::string query :
         std::vector<std::string>{"", "?", "?tok=1", "?token=" + ten + "&token=" + ten}) {
        auto bad = gw.get("/harbex/shell/file" + query);
        EXPECT_EQ(bad.status, 400) << query;
        EXPECT_EQ(bad.header("content-type").value_or(""), "text/plain; charset=utf-8");
        EXPECT_TRUE(bad.body.starts_with("Failed to deserialize query string: ")) << bad.body;
    }
    EXPECT_EQ(gw.get("/harbex/shell/file").body,
              "Failed to deserialize query string: missing field `token`");

    // Clearing takes effect for tokens already handed out: the one that worked above is now
    // unknown, although its file is still on disk.
    gw.state().clear_tokens();
    EXPECT_EQ(gw.get("/harbex/shell/file?token=" + ten).status, 404);
}

TEST(GatewayShellFile, RangesAcrossSendingPiecesAreExact) {
    // The body goes out in pieces: a pattern that differs in every piece shows a piece sent
    // twice, skipped or shifted.
    TempDir dir;
    std::string content(3 * 1024 * 1024 + 7, '\0');
    // The first term alone repeats every 256 bytes, so content shifted by 1 MiB would look the
    // same. The second grows by one every 1000003 bytes, a little less than 1 MiB, and breaks
    // that: byte 0 is 0 and byte 1048576 is 1.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7 + i / 1000003) & 0xff);
    write_file(dir / "pattern.bin", content);
    GatewayHarness gw;
    auto entries = gw.state().import_paths({dir / "pattern.bin"});
    ASSERT_TRUE(entries.ok());
    HttpRequest r;
    r.target = "/harbex/shell/file?token=" + (*entries)[0].token;
    // The whole file, a range that starts off any round boundary and runs for 2097148 bytes, and
    // the single byte at 1 MiB. Both ends are inclusive, hence the added one in the expected
    // length below.
    for (auto [from, to] : std::vector<std::pair<std::size_t, std::size_t>>{
             {0, content.size() - 1}, {5, 2 * 1024 * 1024}, {1024 * 1024, 1024 * 1024}}) {
        r.headers = {{"Range", "bytes=" + std::to_string(from) + "-" + std::to_string(to)}};
        auto got = gw.send(r);
        EXPECT_EQ(got.status, 206);
        EXPECT_TRUE(got.body == content.substr(from, to - from + 1)) << from << "-" << to;
    }
}

TEST(GatewayShellFile, LargeFilesNeedRanges) {
    TempDir dir;
    const std::uint64_t size = 16ull * 1024 * 1024 + 1;
    {
        // Writing one byte at the last position gives the file its full size, and the gap before
        // it reads as zeros. The block closes the stream so that the byte is on disk before the
        // file is imported.
        std::ofstream f(dir / "big.bin", std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size - 1));
        f.put('z');
    }
    GatewayHarness gw;
    auto entries = gw.state().import_paths({dir / "big.bin"});
    ASSERT_TRUE(entries.ok());
    const std::string target = "/harbex/shell/file?token=" + (*entries)[0].token;
    auto whole = gw.get(target);
    // A request without a range is refused because the whole file is one byte over 16 MiB. The
    // Content-Range of the reply tells the client the size it needs to ask for pieces.
    EXPECT_EQ(whole.status, 416);
    EXPECT_EQ(whole.header("content-range").value_or(""), "bytes */16777217");
    HttpRequest r;
    r.target = target;
    // Exactly 16 MiB, from byte 1 to byte 16777216, is still sent. The range tried after it starts
    // at 0, covers 16777217 bytes and is refused, so the limit applies to the length of the piece
    // and not just to requests without a range.
    r.headers = {{"Range", "bytes=1-16777216"}};
    auto last = gw.send(r);
    EXPECT_EQ(last.status, 206);
    EXPECT_EQ(last.body.size(), 16u * 1024 * 1024);
    EXPECT_EQ(last.body.back(), 'z');
    EXPECT_EQ(last.header("content-range").value_or(""), "bytes 1-16777216/16777217");
    r.headers = {{"Range", "bytes=0-16777216"}};
    EXPECT_EQ(gw.send(r).status, 416);
}

// The editor page is the web build's own, served on the document origin with a policy of its
// own: only the app may frame it, and it runs the document origin's scripts only. It needs no
// launch cookie (it holds no session), and no other web file is served there.
TEST(GatewayWebFiles, ServesTheEditorPageOnTheDocumentOriginOnly) {
    WebRoot web;
    write_file(web.root / "office-host.html", "<html>host</html>");
    write_file(web.root / "office-host.js", "host()");
    GatewayHarness gw(with_root(web.root));
    HttpRequest page;
    page.target = "/harbex/office-host.html";
    page.documents = true;
    page.secret = false;
    const auto got = gw.send(page);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "<html>host</html>");
    EXPECT_EQ(got.header("content-type").value_or(""), "text/html; charset=utf-8");
    const std::string policy = got.header("content-security-policy").value_or("");
    EXPECT_NE(policy.find("default-src 'none'; script-src 'self';"), std::string::npos) << policy;
    EXPECT_NE(policy.find("frame-src 'self';"), std::string::npos) << policy;
    // The policy must end with the app's origin as the sole ancestor. 'self' would mean the
    // document origin here and would keep the app from framing the page.
    EXPECT_TRUE(policy.ends_with("frame-ancestors " + gw.origin())) << policy;
    // X-Frame-Options has to be absent: SAMEORIGIN, which the other web files carry, would forbid
    // the app's origin to frame this page.
    EXPECT_EQ(got.count("x-frame-options"), 0u);
    const auto script = gw.get_document("/harbex/office-host.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.body, "host()");
    EXPECT_EQ(script.header("content-type").value_or(""), "text/javascript; charset=utf-8");
    // The two files are matched by their exact path as written. A trailing slash, a missing prefix
    // or a "./" that the app's origin would resolve is refused here with 403, and so are files
    // that do exist in the web root.
    for (const char* other :
         {"/harbex/", "/harbex/index.html", "/harbex/assets/app.js", "/harbex/office-host.html/",
          "/office-host.html", "/harbex/office-host.htm", "/harbex/./office-host.html"})
        EXPECT_EQ(gw.get_document(other).status, 403) << other;
    // The request from above is reused, so the host and the missing cookie stay the same and the
    // method is what changes the answer to 405.
    page.method = "POST";
    page.body = "{}";
    EXPECT_EQ(gw.send(page).status, 405);
    // A build without the page has none to serve.
    WebRoot bare;
    GatewayHarness without(with_root(bare.root));
    // This web root does have an index.html, but the editor page must not fall back to it: the
    // document origin would otherwise serve the app's own page.
    EXPECT_EQ(without.get_document("/harbex/office-host.html").status, 404);

    // Without web files the development server's page is forwarded, with the page's policy in
    // place of its own, and another request on the connection has no part of it.
    HttpFixture dev;
    dev.on("GET", "/harbex/office-host.html",
           Reply::text(200, "<html>dev host</html>",
                       {{"Content-Type", "text/html"}, {"Content-Security-Policy", "sandbox"}}));
    GatewaySetup setup;
    setup.web_dev = dev.url();
    GatewayHarness forwarded(setup);
    const auto dev_page = forwarded.get_document("/harbex/office-host.html");
    EXPECT_EQ(dev_page.status, 200);
    EXPECT_EQ(dev_page.body, "<html>dev host</html>");
    // A single header shows that the server's "sandbox" was replaced. Browsers enforce all the
    // policies they receive, so a second one next to ours would still restrict the page.
    EXPECT_EQ(dev_page.count("content-security-policy"), 1u);
    EXPECT_TRUE(dev_page.header("content-security-policy")
                    .value_or("")
                    .ends_with("frame-ancestors " + forwarded.origin()));
    EXPECT_EQ(dev.request_count(), 1u);
}
