// The HTTP client against a local server: answers, redirects (and the refused ones), the size
// limit, gzip, character sets, the response time-out and the stop flag.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <thread>

#include "common/local_http_server.h"
#include "common/test_util.h"
#include "platform/http_client.h"

namespace quorl::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Gzip(const std::string& AText) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(compressBound(static_cast<uLong>(AText.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AText.data()));
    z.avail_in = static_cast<uInt>(AText.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class HttpClient : public testing::Test {
protected:
    // A proxy set for the machine must not take the loopback requests.
    void SetUp() override { setenv("no_proxy", "localhost,127.0.0.1", 1); }
    THttpRequest Request(const std::string& APath, const std::string& AHost = "lists.localhost") {
        THttpRequest r;
        r.URL = server.Url(APath, AHost);
        r.UserAgent = "QuorlTest/1";
        r.ConnectTimeoutMs = 2000;
        r.ResponseTimeoutMs = 2000;
        return r;
    }
    test::TLocalHttpServer server;
};

TEST_F(HttpClient, AnswersWithStatusTypeAndBody) {
    server.Route("lists.localhost", "/hosts.txt", {200, {{"Content-Type", "text/plain"}}, "0.0.0.0 ads.example\n"});
    server.Route("lists.localhost", "/missing", {404, {}, "not here"});
    const THttpResponse ok = HttpGet(Request("/hosts.txt"));
    EXPECT_EQ(ok.Status, 200);
    EXPECT_EQ(ok.ContentType, "text/plain");
    EXPECT_EQ(ok.Body, "0.0.0.0 ads.example\n");
    EXPECT_FALSE(ok.Truncated);
    EXPECT_EQ(HttpGet(Request("/missing")).Status, 404);
    EXPECT_EQ(server.CountFor("lists.localhost", "/hosts.txt"), 1);
}

TEST_F(HttpClient, FollowsFiveRedirectsOverHttpOnly) {
    for (int i = 0; i < 6; ++i)
        server.Route("lists.localhost", "/hop" + std::to_string(i),
                     {302, {{"Location", server.Url("/hop" + std::to_string(i + 1), "other.localhost")}}, ""});
    for (int i = 0; i < 7; ++i)
        server.Route("other.localhost", "/hop" + std::to_string(i),
                     {302, {{"Location", server.Url("/hop" + std::to_string(i + 1), "lists.localhost")}}, ""});
    server.Route("lists.localhost", "/hop5", {200, {}, "five hops"});
    server.Route("other.localhost", "/hop6", {200, {}, "six hops"});
    server.Route("lists.localhost", "/to-file", {302, {{"Location", "file:///etc/passwd"}}, ""});
    server.Route("lists.localhost", "/to-ftp", {301, {{"Location", "ftp://lists.localhost/x"}}, ""});
    server.Route("lists.localhost", "/to-scheme", {307, {{"Location", "gopher://lists.localhost/x"}}, ""});

    const THttpResponse five = HttpGet(Request("/hop0"));  // hop0 -> ... -> hop5: five redirects
    EXPECT_EQ(five.Status, 200);
    EXPECT_EQ(five.Body, "five hops");
    EXPECT_EQ(five.EffectiveURL, server.Url("/hop5", "lists.localhost"));
    EXPECT_THROW(HttpGet(Request("/hop1", "other.localhost")), EHttpError);  // would need six
    for (const char* path : {"/to-file", "/to-ftp", "/to-scheme"}) EXPECT_THROW(HttpGet(Request(path)), EHttpError) << path;
    for (const char* url : {"file:///etc/passwd", "ftp://lists.localhost/", "", "lists.localhost/x"}) {
        THttpRequest r = Request("/");
        r.URL = url;
        EXPECT_THROW(HttpGet(r), EHttpError) << url;
    }
}

TEST_F(HttpClient, BodyIsCutOffAtItsLimitWithoutGrowingPastIt) {
    const std::string big(8u * 1024 * 1024, 'x');
    server.Route("lists.localhost", "/big", {200, {}, big});
    for (std::size_t limit : {std::size_t{1000}, std::size_t{1024 * 1024 + 7}}) {
        THttpRequest r = Request("/big");
        r.MaxBodySize = limit;
        const THttpResponse cut = HttpGet(r);
        EXPECT_EQ(cut.Status, 200);
        EXPECT_TRUE(cut.Truncated);
        EXPECT_EQ(cut.Body.size(), limit);
        EXPECT_LE(cut.Body.capacity(), limit + 32);
    }
    THttpRequest exact = Request("/big");
    exact.MaxBodySize = big.size();
    EXPECT_FALSE(HttpGet(exact).Truncated);
}

TEST_F(HttpClient, GzipAndDeflateBodiesAreDecoded) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "0.0.0.0 host" + std::to_string(i) + ".example\n";
    server.Route("lists.localhost", "/gz", {200, {{"Content-Encoding", "gzip"}}, Gzip(text)});
    const THttpResponse r = HttpGet(Request("/gz"));
    EXPECT_EQ(r.Body, text);
    // The limit counts decoded bytes.
    THttpRequest small = Request("/gz");
    small.MaxBodySize = 100;
    EXPECT_EQ(HttpGet(small).Body, text.substr(0, 100));
}

TEST_F(HttpClient, TextIsDecodedWithTheDeclaredCharacterSet) {
    THttpResponse r;
    r.Body = "caf\xE9";
    r.ContentType = "text/plain; charset=ISO-8859-1";
    EXPECT_EQ(BodyAsText(r), "caf\xC3\xA9");
    r.ContentType = "text/plain; charset=\"windows-1252\"";
    EXPECT_EQ(BodyAsText(r), "caf\xC3\xA9");
    r.Body = "caf\xC3\xA9";
    for (const char* type : {"", "text/plain", "text/plain;charset=utf-8"}) {
        r.ContentType = type;
        EXPECT_EQ(BodyAsText(r), "caf\xC3\xA9") << type;
    }
    r.ContentType = "text/plain; charset=no-such-set";
    EXPECT_THROW(BodyAsText(r), EConvertError);
    EXPECT_EQ(CharsetOf("text/html; Charset=UTF-8; x=y"), "utf-8");
}

TEST_F(HttpClient, ServerThatNeverAnswersIsGivenUpAfterTheResponseTimeOut) {
    test::THttpResponse never;
    never.NeverAnswer = true;
    server.Route("lists.localhost", "/never", never);
    THttpRequest r = Request("/never");
    r.ResponseTimeoutMs = 600;
    const auto t0 = Clock::now();
    EXPECT_THROW(HttpGet(r), EHttpError);
    const auto took = Clock::now() - t0;
    EXPECT_GE(took, 550ms);
    EXPECT_LT(took, 3s);
}

TEST_F(HttpClient, StopFlagEndsASlowRequestQuickly) {
    test::THttpResponse never;
    never.NeverAnswer = true;
    server.Route("lists.localhost", "/never", never);
    std::atomic<bool> stop{false};
    THttpRequest r = Request("/never");
    r.ResponseTimeoutMs = 60000;
    r.StopFlag = &stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(200ms);
        stop = true;
    });
    const auto t0 = Clock::now();
    EXPECT_EQ(test::ErrorOf<EHttpError>([&] { HttpGet(r); }), "Request stopped");
    EXPECT_LT(Clock::now() - t0, 1500ms);
    stopper.join();
}

}  // namespace
}  // namespace quorl::platform
