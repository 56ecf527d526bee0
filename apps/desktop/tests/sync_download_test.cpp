// The download path: signed URL, ranged storage replies, retries with their pauses, pacing, and
// the notice of a final failure.

#include "sync_fixture.hpp"

using namespace sync_test;
using namespace std::chrono_literals;
using harbex_test::Fault;
using harbex_test::pattern;
using harbex_test::ReceivedRequest;

namespace {

// Drives read_with_retry against a scripted server. An attempt asks the signing route for a
// storage address and then fetches the byte range from it, so the tests script both kSign and
// /blob and count the requests on each. A failure that cannot be retried, or the third one in a
// row, ends as a notice returned to the caller, and the tables read the detailed cause from
// stderr. The waits between attempts and those for pacing are both read back from pauses. The last
// test checks the text rules that decide on a retry.
constexpr const char* kSign = "/harbex/api/v1/download/n1";
constexpr std::uint64_t kMiB = 1024 * 1024;

class Download : public DriveTest {
  protected:
    void SetUp() override {
        DriveTest::SetUp();
        sign(server.url() + "/blob");
    }
    void sign(const std::string& url) {
        server.on("GET", kSign, ok(nlohmann::json{{"url", url}}.dump()));
    }
    void store(Reply reply) { server.on("GET", "/blob", std::move(reply)); }
    std::size_t storage_requests() const { return server.requests("GET", "/blob").size(); }
    std::size_t sign_requests() const { return server.requests("GET", kSign).size(); }
    Result<std::string> read(std::uint64_t offset, std::uint64_t length) {
        return sync_drive::read_with_retry(*state, "n1", offset, length);
    }
};

TEST_F(Download, AsksForTheRangeWithOneHeaderOnly) {
    store(Reply::text(206, pattern(1000, 10)));
    auto got = read(1000, 10);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, pattern(1000, 10));
    auto r = server.requests("GET", "/blob").at(0);
    // The end of an HTTP range is inclusive: 1000 + 10 - 1 = 1009.
    EXPECT_EQ(r.header("range"), "bytes=1000-1009");
    // The access token goes to the signing service and not to the storage address, which may
    // belong to another host.
    EXPECT_EQ(r.header("authorization"), std::nullopt);
    EXPECT_EQ(server.requests("GET", kSign).at(0).target, "/harbex/api/v1/download/n1?url=1");
    EXPECT_EQ(server.requests("GET", kSign).at(0).header("authorization"), "Bearer A1");
}

TEST_F(Download, ZeroLengthSendsNothingAndClearsTheNotice) {
    // Set beforehand to show that an empty read counts as a success and clears it, although no
    // request is sent.
    mount::set_notice("文件下载失败，请检查网络");
    auto got = read(5, 0);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, "");
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(mount::current_notice(), "");
}

TEST_F(Download, StatusTable) {
    struct Case {
        const char* what;
        Reply reply;
        std::uint64_t offset, length;
        std::optional<std::string> bytes;  // nullopt: the failure
        std::string detail;                // the last detailed failure, printed with the notice
        std::size_t attempts;
    };
    // Without a declared length the size of a whole-file reply is unknown: from offset 0 it is
    // read until enough bytes have arrived, past 0 it is refused.
    Reply no_length = Reply::text(200, pattern(0, 5000));
    no_length.close_delimited = true;
    // A 200 means the range was ignored and the whole file is coming, so the bytes before the
    // offset are skipped: 5000 bytes from offset 1000 leave 4000 of the 10000 asked for. A large
    // declared size is refused unless that much was asked for, as with 40 MiB. A short body or a
    // broken connection has no status in its text and is tried three times; a 204 past offset 0
    // names its status and is final.
    const std::vector<Case> cases = {
        {"206 longer than asked", Reply::text(206, pattern(0, 50)), 0, 10, pattern(0, 10), "", 1},
        {"206 shorter", Reply::text(206, pattern(0, 5)), 0, 10, std::nullopt, "下载文件失败", 3},
        {"200 at 0, 40 MiB declared", Reply::streamed(200, 40 * kMiB), 0, kMiB, std::nullopt,
         "存储没有按区间返回，文件太大", 1},
        {"200 at 0, 40 MiB asked", Reply::streamed(200, 40 * kMiB), 0, 40 * kMiB,
         pattern(0, 40 * kMiB), "", 1},
        {"200 at 0 without length", no_length, 0, 100, pattern(0, 100), "", 1},
        {"200 past 0", Reply::text(200, pattern(0, 5000)), 1000, 10000, pattern(1000, 4000), "", 1},
        {"200 at the end", Reply::text(200, pattern(0, 5000)), 5000, 10, std::nullopt,
         "下载区间超出文件", 1},
        {"200 past 0 without length", no_length, 10, 10, std::nullopt,
         "存储没有按区间返回，文件太大", 1},
        {"200 past 0, too large", Reply::streamed(200, 33 * kMiB), 10, 10, std::nullopt,
         "存储没有按区间返回，文件太大", 1},
        {"204 at 0", Reply::text(204, ""), 0, 10, std::nullopt, "下载文件失败", 3},
        {"204 past 0", Reply::text(204, ""), 7, 10, std::nullopt, "下载文件失败（HTTP 204）", 1},
        {"201 at 0", Reply::text(201, pattern(0, 10)), 0, 10, pattern(0, 10), "", 1},
        {"302", Reply::text(302, "", {{"Location", "/blob2"}}), 0, 10, std::nullopt,
         "下载文件失败（HTTP 302）", 1},
        {"404", Reply::text(404, "nope"), 0, 10, std::nullopt, "下载文件失败（HTTP 404）", 1},
        {"429", Reply::text(429, ""), 0, 10, std::nullopt, "下载文件失败（HTTP 429）", 3},
        {"503", Reply::text(503, ""), 0, 10, std::nullopt, "下载文件失败（HTTP 503）", 3},
        {"reset mid body",
         [] {
             Reply r = Reply::text(206, pattern(0, 100));
             r.fault = Fault::reset_mid_body;
             r.fault_offset = 3;
             return r;
         }(),
         0, 100, std::nullopt, "下载文件失败", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.reply);
        // Counts and pauses are per case; the server and fixture are shared by the whole loop.
        server.clear_log();
        pauses.clear();
        testing::internal::CaptureStderr();
        auto got = read(c.offset, c.length);
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(storage_requests(), c.attempts);
        EXPECT_EQ(sign_requests(), c.attempts);  // a fresh URL per attempt
        if (c.bytes) {
            ASSERT_TRUE(got.ok()) << got.error();
            // Compared inside EXPECT_TRUE so that a mismatch prints the size and not 40 MiB of
            // data.
            EXPECT_TRUE(*got == *c.bytes) << got->size();
            EXPECT_EQ(printed, "");
            continue;
        }
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), "文件下载失败，请检查网络");
        EXPECT_EQ(printed, "文件下载失败，请检查网络：" + c.detail + "\n");
        // Three attempts have two waits between them, the second twice as long; a failure on a
        // single attempt has none.
        const std::vector<std::chrono::milliseconds> expected_pauses =
            c.attempts == 3 ? std::vector{200ms, 400ms} : std::vector<std::chrono::milliseconds>{};
        EXPECT_EQ(pauses, expected_pauses);
    }
}

TEST_F(Download, NeverReadsPastTheRequestedLength) {
    // The storage stalls right after the bytes that were asked for: reading on would hang here.
    Reply r = Reply::text(206, pattern(0, 4096));
    r.fault = Fault::stall_mid_body;
    r.fault_offset = 100;
    store(r);
    auto got = read(0, 100);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, pattern(0, 100));

    Reply whole = Reply::text(200, pattern(0, 4096));
    whole.fault = Fault::stall_mid_body;
    // Offset 200 plus 100 bytes ends at 300, so the stall begins right after the last byte needed.
    whole.fault_offset = 300;
    store(whole);
    got = read(200, 100);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, pattern(200, 100));
    server.release_stalls();
}

TEST_F(Download, NoNetworkHasItsOwnNoticeAndASuccessClearsIt) {
    sign(closed_origin() + "/blob");
    auto got = read(0, 10);
    EXPECT_EQ(got.error(), "当前没有网络，这个文件还没有下载到本机");
    EXPECT_EQ(mount::current_notice(), "当前没有网络，这个文件还没有下载到本机");
    // Three attempts failed, yet one notification is raised.
    EXPECT_EQ(raised->take(), (std::vector<std::string>{"当前没有网络，这个文件还没有下载到本机"}));
    EXPECT_EQ(pauses, (std::vector{200ms, 400ms}));

    // Unreachable once, then there.
    pauses.clear();
    // The second attempt succeeds because it signs again and gets the live address.
    server.on_sequence("GET", kSign,
                       {ok(nlohmann::json{{"url", closed_origin() + "/blob"}}.dump()),
                        ok(nlohmann::json{{"url", server.url() + "/blob"}}.dump())});
    store(Reply::text(206, pattern(0, 10)));
    got = read(0, 10);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(pauses, (std::vector{200ms}));
    EXPECT_EQ(mount::current_notice(), "");
}

TEST_F(Download, SignedAddressFailures) {
    struct Case {
        Reply reply;
        std::string detail;
        std::size_t attempts;
    };
    // An address that is empty, not a string, not inside an object or of the file or ftp scheme
    // ends the read after one attempt. Of the service's own failures the 502 is tried again, while
    // an unreadable reply with status 200 and an error code in the body are not.
    const std::vector<Case> cases = {
        {ok(R"({"url":""})"), "没有拿到下载地址", 1},
        {ok(R"({"url":7})"), "没有拿到下载地址", 1},
        {ok(R"("https://x")"), "没有拿到下载地址", 1},
        {ok(R"({"url":"file:///etc/passwd"})"), "没有拿到下载地址", 1},
        {ok(R"({"url":"ftp://127.0.0.1/x"})"), "没有拿到下载地址", 1},
        {Reply::text(200, "<html>"), "云盘服务响应无效（HTTP 200）", 1},
        {Reply::text(502, "<html>"), "云盘服务响应无效（HTTP 502）", 3},
        {Reply::json(200, R"({"code":5,"message":"文件不存在"})"), "文件不存在", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        server.on("GET", kSign, c.reply);
        server.clear_log();
        testing::internal::CaptureStderr();
        auto got = read(0, 10);
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got.error(), "文件下载失败，请检查网络");
        EXPECT_EQ(printed, "文件下载失败，请检查网络：" + c.detail + "\n");
        EXPECT_EQ(sign_requests(), c.attempts);
        EXPECT_EQ(storage_requests(), 0u);
    }
}

TEST_F(Download, PacesOnTheDownloadMeter) {
    // At four bytes a second the ten-byte read waits 1 s plus 6 / 4 = 1.5 s, the 2500 ms expected
    // below.
    sync_gate::lock([](sync_gate::Gate& g) { g.download_limit = 4; });
    store(Reply::text(206, pattern(0, 10)));
    ASSERT_TRUE(read(0, 10).ok());
    // Ten bytes at four a second: one second for the window plus the surplus of six bytes.
    EXPECT_EQ(pauses, (std::vector{2500ms}));
}

TEST(DownloadRules, RetryAndStatusReading) {
    struct Case {
        std::string text;
        bool retry;
        std::optional<std::uint16_t> status;
    };
    // A status in the text decides first: 408 and 500 to 599 are retried, 200 and 600 are not.
    // 99999 does not fit in sixteen bits, so it counts as no status, and the phrases for a failed
    // connection, download or reply decide instead.
    for (const auto& c : std::vector<Case>{
             {"无法连接云盘服务", true, std::nullopt},
             {"下载文件失败", true, std::nullopt},
             {"云盘服务响应无效", true, std::nullopt},
             {"云盘服务响应无效（HTTP 200）", false, 200},
             {"下载文件失败（HTTP 408）", true, 408},
             {"下载文件失败（HTTP 500）", true, 500},
             {"下载文件失败（HTTP 599）", true, 599},
             {"下载文件失败（HTTP 600）", false, 600},
             {"下载文件失败（HTTP 99999）", true, std::nullopt},  // no status: the word test
             {"HTTP x 下载文件失败", true, std::nullopt},
             {"HTTP 5", false, 5},
             {"存储没有按区间返回，文件太大", false, std::nullopt},
             {"下载区间超出文件", false, std::nullopt},
             {"没有拿到下载地址", false, std::nullopt},
             {"别的问题", false, std::nullopt},
         }) {
        EXPECT_EQ(sync_drive::retryable_download(c.text), c.retry) << c.text;
        EXPECT_EQ(sync_drive::http_status(c.text), c.status) << c.text;
    }
    // Both results are retryable; they differ in the notice, because the connection text is the
    // one reported as having no network.
    EXPECT_EQ(
        sync_drive::transfer_error("Failed to connect to 127.0.0.1 port 9: Connection refused"),
        "无法连接云盘服务");
    EXPECT_EQ(sync_drive::transfer_error("Operation timed out after 900000 milliseconds"),
              "无法连接云盘服务");
    EXPECT_EQ(sync_drive::transfer_error("Recv failure: Connection reset by peer"), "下载文件失败");
}

}  // namespace
