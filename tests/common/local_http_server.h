// A small HTTP/1.1 server on 127.0.0.1 for tests: canned answers per host and path, every request
// recorded. Plain C++ (no Qt) so back-end tests can use it as well as browser tests. Host names such as
// "shop.localhost" reach it because Chromium and curl resolve *.localhost to loopback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/test_pages.h"

namespace quorl::test {

struct THttpRequest {
    std::string Method, Path, Host;  // Path is the request target with its query; Host without port
    std::vector<std::pair<std::string, std::string>> Headers;
};

struct THttpResponse {
    int Status = 200;
    // Without a Content-Type header the body goes out as "text/html; charset=utf-8".
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    int DelayMs = 0;           // wait this long before answering
    bool NeverAnswer = false;  // keep the connection open without answering until the server stops
    int DripMs = 0;            // send the body one byte at a time, this long apart
};

// An HTML page with ABody inside its <html> element, sent as text/html.
THttpResponse Html(const std::string& ABody);

class TLocalHttpServer {
public:
    TLocalHttpServer();  // listens on a free port at once
    ~TLocalHttpServer();
    TLocalHttpServer(const TLocalHttpServer&) = delete;
    TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

    uint16_t Port() const;
    // "http://<host>:<port><path>"
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const;

    // The answer for one host ("" = any host) and path. A path with a query matches that exact target;
    // a path without one matches the target with any query. Host routes win over any-host routes.
    void Route(const std::string& host, const std::string& path, THttpResponse response);
    // Asked when no route matches; without it such requests get 404.
    void SetHandler(std::function<THttpResponse(const THttpRequest&)> fallback);

    // The test page file with {{PORT}}, {{ORIGIN:<host>}} and the given values filled in (test_pages.h).
    std::string Page(const std::string& file, const TPageVars& vars = {}) const;
    // Routes that page as text/html.
    void RoutePage(const std::string& host, const std::string& path, const std::string& file,
                   const TPageVars& vars = {});

    std::vector<THttpRequest> Requests() const;
    // Requests seen for host ("" = any) and path (matched as in Route).
    int CountFor(const std::string& host, const std::string& path) const;

private:
    struct TConnection {
        int Fd = -1;
        std::thread Thread;
        std::atomic<bool> Done{false};
    };

    void AcceptLoop();
    void Serve(TConnection* connection);
    void ServeRequests(TConnection* connection);
    THttpResponse Answer(const THttpRequest& request);
    bool WaitStopped(int ms) const;  // true when the server stops within ms

    int FListen = -1;
    int FWake[2] = {-1, -1};  // written once on stop, never read: readable for every poller from then on
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FAcceptThread;

    mutable std::mutex FLock;
    std::map<std::pair<std::string, std::string>, THttpResponse> FRoutes;
    std::function<THttpResponse(const THttpRequest&)> FFallback;
    std::vector<THttpRequest> FRequests;
    std::list<std::unique_ptr<TConnection>> FConnections;
};

}  // namespace quorl::test
