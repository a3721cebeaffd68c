// The test HTTP server itself: routes by host and path, concurrent connections, delays, and a clean
// stop while a request is still waiting for an answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "common/local_http_server.h"
#include "common/test_util.h"

namespace quorl::test {
namespace {

// One raw HTTP/1.0 exchange; returns the whole answer ("" when the connection closes without one).
std::string Fetch(uint16_t port, const std::string& host, const std::string& target) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The connection goes to the loopback address whatever host is asked for. The name travels in
    // the Host header only, so names such as shop.localhost need no lookup.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        // A marker of its own, so that a refused connection differs from one that was made and
        // closed without an answer, which gives "".
        return "<no connection>";
    }
    // The request carries no length and asks for no lasting connection; the reading below goes on
    // until the server closes its side or an error comes.
    std::string req =
        "GET " + target + " HTTP/1.0\r\nHost: " + host + ":" + std::to_string(port) + "\r\n\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

std::string BodyOf(const std::string& answer) {
    // The first blank line ends the headers, and + 4 skips its characters: "...\r\n\r\nshop" gives
    // "shop". An answer without a blank line, such as the marker for no connection, has an empty
    // body.
    std::size_t p = answer.find("\r\n\r\n");
    return p == std::string::npos ? "" : answer.substr(p + 4);
}

THttpResponse Text(const std::string& body) {
    THttpResponse r;
    r.Body = body;
    return r;
}

TEST(LocalHttpServer, RoutesByHostThenAnyHostThenHandler) {
    TLocalHttpServer server;
    // An empty host stands for any host. A route for the host itself wins over it, and the handler
    // is asked when neither fits.
    server.Route("", "/page", Text("any"));
    server.Route("shop.localhost", "/page", Text("shop"));
    server.Route("", "/exact?x=1", Text("exact"));
    server.SetHandler([](const THttpRequest& r) { return Text("fallback " + r.Host + r.Path); });

    // Hosts match in any case. A route without a query also takes a target with one, so /page?q=2
    // gets "shop"; a route with a query needs that same query, so /exact?x=2 goes to the handler.
    struct TCase {
        std::string Host, Target, Body;
    } cases[] = {
        {"Shop.Localhost", "/page", "shop"},
        {"shop.localhost", "/page?q=2", "shop"},
        {"other.localhost", "/page", "any"},
        {"127.0.0.1", "/exact?x=1", "exact"},
        {"127.0.0.1", "/exact?x=2", "fallback 127.0.0.1/exact?x=2"},
        {"a.localhost", "/nothing", "fallback a.localhost/nothing"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BodyOf(Fetch(server.Port(), c.Host, c.Target)), c.Body) << c.Target;

    // The first two cases make 2, with the query of the second left out of the comparison. With an
    // empty host the case of other.localhost is added, which makes 3.
    EXPECT_EQ(server.CountFor("shop.localhost", "/page"), 2);
    EXPECT_EQ(server.CountFor("", "/page"), 3);
    EXPECT_EQ(server.CountFor("", "/exact?x=1"), 1);
    // All six cases are recorded, also the two that fell through to the handler.
    EXPECT_EQ(server.Requests().size(), 6u);
    // Sent as "Shop.Localhost" with a port behind it; the record holds the name in small letters
    // without the port.
    EXPECT_EQ(server.Requests()[0].Host, "shop.localhost");
    EXPECT_EQ(server.Url("/a", "x.localhost"), "http://x.localhost:" + std::to_string(server.Port()) + "/a");
}

TEST(LocalHttpServer, UnknownPathIs404AndStatusAndHeadersGoOut) {
    TLocalHttpServer server;
    THttpResponse moved;
    moved.Status = 302;
    // This response brings its own Content-Type; the last check sees that no text/html is sent
    // beside it.
    moved.Headers = {{"Location", "/elsewhere"}, {"Content-Type", "text/plain"}};
    server.Route("", "/moved", moved);
    EXPECT_NE(Fetch(server.Port(), "127.0.0.1", "/missing").find("HTTP/1.1 404"), std::string::npos);
    std::string answer = Fetch(server.Port(), "127.0.0.1", "/moved");
    EXPECT_NE(answer.find("HTTP/1.1 302"), std::string::npos);
    EXPECT_NE(answer.find("Location: /elsewhere\r\n"), std::string::npos);
    EXPECT_EQ(answer.find("text/html"), std::string::npos);
}

TEST(LocalHttpServer, SlowAnswerDoesNotHoldUpOtherConnections) {
    TLocalHttpServer server;
    THttpResponse slow = Text("slow");
    // Longer than the limit of 1000 ms below: a server that handled one connection at a time could
    // hold the fast answer up for about 1500 ms and fail the check.
    slow.DelayMs = 1500;
    server.Route("", "/slow", slow);
    server.Route("", "/fast", Text("fast"));
    // launch::async starts the request now. A deferred task would not run until get(), and nothing
    // slow would be under way.
    auto pending = std::async(std::launch::async, [&] { return Fetch(server.Port(), "127.0.0.1", "/slow"); });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BodyOf(Fetch(server.Port(), "127.0.0.1", "/fast")), "fast");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(BodyOf(pending.get()), "slow");
}

TEST(LocalHttpServer, StopsCleanlyWithARequestLeftUnanswered) {
    // Declared outside the block so that the server goes first. The destructor of such a future
    // waits for its task, and this task ends only when the server closes the connection; inside
    // the block the test would hang.
    std::future<std::string> pending;
    {
        TLocalHttpServer server;
        THttpResponse never;
        never.NeverAnswer = true;
        server.Route("", "/hang", never);
        // The port is copied into the task, which can still be running when the server is gone.
        pending = std::async(std::launch::async,
                             [port = server.Port()] { return Fetch(port, "127.0.0.1", "/hang"); });
        while (server.CountFor("", "/hang") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A limit on the wait, so that a connection left open shows as a failure here before get() is
    // called.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Empty and not "<no connection>": the request had been connected, and the stop closed it
    // without an answer.
    EXPECT_EQ(pending.get(), "");
}

TEST(LocalHttpServer, PagesGetThePortOriginsAndTheTestsValues) {
    TLocalHttpServer server;
    // The test gives only NAME; the server itself fills in its port and the addresses built from
    // it. NAME occurs twice in the page and both places are filled.
    server.RoutePage("shop.localhost", "/p", "placeholder-kinds.txt", {{"NAME", "anna"}});
    const std::string port = std::to_string(server.Port());
    EXPECT_EQ(BodyOf(Fetch(server.Port(), "shop.localhost", "/p")),
              "port " + port + ", bank http://bank.localhost:" + port +
                  "/login, shop http://shop.localhost:" + port + ", name anna and anna\n");
    // A value left out or a page without a server to fill the port fails loudly.
    EXPECT_EQ(ErrorOf<std::runtime_error>([&] { server.Page("placeholder-kinds.txt"); }),
              "no value for placeholder {{NAME}}");
    // The free function has no server behind it, so PORT is what is missing here, although NAME is
    // given.
    EXPECT_EQ(ErrorOf<std::runtime_error>([] {
                  Page("placeholder-kinds.txt", {{"NAME", "anna"}});
              }),
              "no value for placeholder {{PORT}}");
    // The first placeholder is closed and has a value; the second lacks its closing braces, which
    // is an error even though B is known.
    EXPECT_EQ(ErrorOf<std::runtime_error>([] {
                  FillPlaceholders("a {{B}} c {{B", {{"B", "b"}});
              }),
              "unclosed placeholder in test page");
    // rfind with position 0 can match only at the start, so 0 means that the message begins with
    // this text; what follows is left open.
    EXPECT_EQ(ErrorOf<std::runtime_error>([] { PageText("no-such-page.html"); }).rfind("no test page ", 0),
              0u);
}

}  // namespace
}  // namespace quorl::test
