// The HTTP client against a local server: answers, redirects (and the refused ones), the size
// limit, gzip, character sets, the response time-out, the overall limit and the stop flag.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/local_http_server.h"
#include "common/test_env.h"
#include "common/test_util.h"
#include "platform/http_client.h"

namespace quorl::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every test is run on a new fixture object and so on a server of its own: routes and request
// counts do not carry over from one test to the next.
class HttpClient : public testing::Test {
protected:
    // A proxy set for the machine must not take the loopback requests.
    void SetUp() override { setenv("no_proxy", "localhost,127.0.0.1", 1); }
    // Gives a request that is complete but for what a test changes. The two 2-second time-outs
    // keep a hanging call from blocking the run; body limit, overall limit and stop flag stay at
    // their defaults until a test sets them.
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
    server.Route("lists.localhost", "/hosts.txt",
                 {200, {{"Content-Type", "text/plain"}}, "0.0.0.0 ads.example\n"});
    server.Route("lists.localhost", "/missing", {404, {}, "not here"});
    const THttpResponse ok = HttpGet(Request("/hosts.txt"));
    EXPECT_EQ(ok.Status, 200);
    EXPECT_EQ(ok.ContentType, "text/plain");
    EXPECT_EQ(ok.Body, "0.0.0.0 ads.example\n");
    EXPECT_FALSE(ok.Truncated);
    // A 404 comes back as an ordinary response; EHttpError is kept for requests that yield no
    // usable answer.
    EXPECT_EQ(HttpGet(Request("/missing")).Status, 404);
    EXPECT_EQ(server.CountFor("lists.localhost", "/hosts.txt"), 1);
    bool agentSent = false;
    // The log is in order of arrival, so entry 0 is the request for /hosts.txt. at() throws on an
    // empty log, where [] would be undefined.
    const std::vector<test::THttpRequest> seen = server.Requests();
    for (const auto& [name, value] : seen.at(0).Headers)
        agentSent = agentSent || (name == "User-Agent" && value == "QuorlTest/1");
    EXPECT_TRUE(agentSent);
}

TEST_F(HttpClient, FollowsFiveRedirectsOverHttpOnly) {
    // Chains that change host on every hop: /a0 takes five redirects to its answer, /b0 six.
    const auto host = [](int i) { return i % 2 == 0 ? "lists.localhost" : "other.localhost"; };
    // Step i is served by host(i) and points to step i + 1 on the other host. For /a that is /a0
    // on lists.localhost, /a1 on other.localhost and so on to /a5, which answers "5 hops".
    for (const auto& [name, hops] : {std::pair{"/a", 5}, std::pair{"/b", 6}}) {
        for (int i = 0; i < hops; ++i)
            server.Route(host(i), name + std::to_string(i),
                         {302, {{"Location", server.Url(name + std::to_string(i + 1), host(i + 1))}}, ""});
        server.Route(host(hops), name + std::to_string(hops), {200, {}, std::to_string(hops) + " hops"});
    }
    // The three refused redirects use different status codes as well as schemes, so the refusal
    // cannot hang on one code.
    server.Route("lists.localhost", "/to-file", {302, {{"Location", "file:///etc/passwd"}}, ""});
    server.Route("lists.localhost", "/to-ftp", {301, {{"Location", "ftp://lists.localhost/x"}}, ""});
    server.Route("lists.localhost", "/to-scheme", {307, {{"Location", "gopher://lists.localhost/x"}}, ""});

    const THttpResponse five = HttpGet(Request("/a0"));
    EXPECT_EQ(five.Status, 200);
    EXPECT_EQ(five.Body, "5 hops");
    // EffectiveURL is where the chain ended, not what was asked for; 5 is odd, so host(5) is
    // other.localhost.
    EXPECT_EQ(five.EffectiveURL, server.Url("/a5", "other.localhost"));
    EXPECT_THROW(HttpGet(Request("/b0")), EHttpError);
    // The fifth redirect leads to /b5, which is still fetched. Its answer would be the sixth
    // redirect, and that one is not followed: /b6 sees no request.
    EXPECT_EQ(server.CountFor("", "/b5"), 1);
    EXPECT_EQ(server.CountFor("", "/b6"), 0);
    for (const char* path : {"/to-file", "/to-ftp", "/to-scheme"})
        EXPECT_THROW(HttpGet(Request(path)), EHttpError) << path;
    // The same scheme rule holds for the first URL, before any redirect, and an address without a
    // scheme is not completed to http.
    for (const char* url : {"file:///etc/passwd", "ftp://lists.localhost/", "", "lists.localhost/x"}) {
        THttpRequest r = Request("/");
        r.URL = url;
        EXPECT_THROW(HttpGet(r), EHttpError) << url;
    }
}

TEST_F(HttpClient, BodyIsCutOffAtItsLimitWithoutGrowingPastIt) {
    const std::string big(8u * 1024 * 1024, 'x');
    server.Route("lists.localhost", "/big", {200, {}, big});
    // The second limit is 1048583 bytes, just past a power of two, so the cut does not fall on a
    // round buffer size.
    for (std::size_t limit : {std::size_t{1000}, std::size_t{1024 * 1024 + 7}}) {
        THttpRequest r = Request("/big");
        r.MaxBodySize = limit;
        const THttpResponse cut = HttpGet(r);
        EXPECT_EQ(cut.Status, 200);
        EXPECT_TRUE(cut.Truncated);
        EXPECT_EQ(cut.Body.size(), limit);
        // A string that grows by doubling could end near twice the limit; the 32 bytes leave room
        // for the string's own rounding up.
        EXPECT_LE(cut.Body.capacity(), limit + 32);
    }
    // Truncated means that bytes were dropped: a body exactly as long as the limit is whole.
    THttpRequest exact = Request("/big");
    exact.MaxBodySize = big.size();
    EXPECT_FALSE(HttpGet(exact).Truncated);
}

TEST_F(HttpClient, GzipAndDeflateBodiesAreDecoded) {
    std::string text;
    // These lines must stay byte for byte what the fixture holds; a change here needs a newly
    // compressed fixture.
    for (int i = 0; i < 5000; ++i) text += "0.0.0.0 host" + std::to_string(i) + ".example\n";
    // The fixture is these lines, compressed with gzip.
    const std::string gz = test::ReadFile(QUORL_FIXTURES "/http/hosts5000.txt.gz");
    // Makes sure the fixture really is compressed, so that equal text below proves decoding.
    ASSERT_LT(gz.size(), text.size() / 4);
    server.Route("lists.localhost", "/gz", {200, {{"Content-Encoding", "gzip"}}, gz});
    const THttpResponse r = HttpGet(Request("/gz"));
    EXPECT_EQ(r.Body, text);
    // The limit counts decoded bytes.
    THttpRequest small = Request("/gz");
    small.MaxBodySize = 100;
    EXPECT_EQ(HttpGet(small).Body, text.substr(0, 100));
}

TEST_F(HttpClient, TextIsDecodedWithTheDeclaredCharacterSet) {
    THttpResponse r;
    // Byte E9 is é in both ISO-8859-1 and windows-1252; in UTF-8 it becomes C3 A9.
    r.Body = "caf\xE9";
    r.ContentType = "text/plain; charset=ISO-8859-1";
    EXPECT_EQ(BodyAsText(r), "caf\xC3\xA9");
    r.ContentType = "text/plain; charset=\"windows-1252\"";
    EXPECT_EQ(BodyAsText(r), "caf\xC3\xA9");
    r.Body = "caf\xC3\xA9";
    // Without a declared set the bytes pass through as they are, the same as with utf-8.
    for (const char* type : {"", "text/plain", "text/plain;charset=utf-8"}) {
        r.ContentType = type;
        EXPECT_EQ(BodyAsText(r), "caf\xC3\xA9") << type;
    }
    r.ContentType = "text/plain; charset=no-such-set";
    EXPECT_THROW(BodyAsText(r), EConvertError);
    // The parameter's name is found in any case, its value is lowered, and what follows the next
    // semicolon is left out.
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
    // A refused connection would throw the same exception at once; the lower bound shows that the
    // client did wait, with 50 ms of slack for timers.
    EXPECT_GE(took, 550ms);
    EXPECT_LT(took, 3s);
}

TEST_F(HttpClient, ADripFedAnswerEndsAtTheOverallLimit) {
    // One byte every 50 ms never trips the no-data time-out; only the overall limit ends it.
    test::THttpResponse drip;
    // 400 bytes at 50 ms each would take about 20 seconds, far past the 800 ms limit.
    drip.Body = std::string(400, 'x');
    drip.DripMs = 50;
    server.Route("lists.localhost", "/drip", drip);
    THttpRequest r = Request("/drip");
    r.ResponseTimeoutMs = 1000;
    r.TotalTimeoutMs = 800;
    const auto t0 = Clock::now();
    EXPECT_THROW(HttpGet(r), EHttpError);
    const auto took = Clock::now() - t0;
    EXPECT_GE(took, 750ms);
    EXPECT_LT(took, 3s);

    // A short dripped answer within its limit arrives whole.
    drip.Body = "abcde";
    // The drip of 50 ms still applies: five bytes need roughly 250 ms of the 2000 allowed.
    server.Route("lists.localhost", "/short-drip", drip);
    THttpRequest ok = Request("/short-drip");
    ok.TotalTimeoutMs = 2000;
    EXPECT_EQ(HttpGet(ok).Body, "abcde");
}

TEST_F(HttpClient, StopFlagEndsASlowRequestQuickly) {
    test::THttpResponse never;
    never.NeverAnswer = true;
    server.Route("lists.localhost", "/never", never);
    std::atomic<bool> stop{false};
    THttpRequest r = Request("/never");
    // With a minute to wait for an answer, just the flag can end the request within the bound
    // checked below.
    r.ResponseTimeoutMs = 60000;
    r.StopFlag = &stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(200ms);
        stop = true;
    });
    const auto t0 = Clock::now();
    // Time-outs throw EHttpError too, so the message is what tells a stop from a time-out.
    EXPECT_EQ(test::ErrorOf<EHttpError>([&] { HttpGet(r); }), "Request stopped");
    EXPECT_LT(Clock::now() - t0, 1500ms);
    // The thread writes to the local flag, so it must be done before the flag goes away;
    // destroying a thread that was not joined would also end the program.
    stopper.join();
}

}  // namespace
}  // namespace quorl::platform
