/*
 * Answers HTTP/1.1 requests on the loopback interface from a table of routes. One accept thread
 * starts a thread per connection; that thread parses requests in turn, has Answer log each and
 * pick its response, and writes it out. FLock guards the routes, the fallback handler, the request
 * log and the connection list, because test code and server threads use them at the same time.
 * Stopping rests on FStop plus one byte in the wake pipe that stays unread, so each poll on the
 * pipe returns at once; the destructor ends the accept thread before it touches the connections.
 */
#include "common/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quorl::test {
namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A trailing "\r" is cut as well as blanks, so " a b \r" gives "a b"; a string of blanks alone
// gives "".
std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// "Shop.Localhost:8080" -> "shop.localhost"; "[::1]:80" -> "[::1]".
std::string HostWithoutPort(const std::string& host) {
    std::string h = Lower(Trim(host));
    // An IPv6 literal has colons of its own, so the port is cut after the bracket and not at the
    // first colon. Without a closing bracket the text is returned whole.
    if (!h.empty() && h.front() == '[') {
        std::size_t close = h.find(']');
        return close == std::string::npos ? h : h.substr(0, close + 1);
    }
    std::size_t colon = h.find(':');
    return colon == std::string::npos ? h : h.substr(0, colon);
}

std::string PathWithoutQuery(const std::string& target) {
    std::size_t q = target.find_first_of("?#");
    return q == std::string::npos ? target : target.substr(0, q);
}

// Used for counting; Answer applies the same rule through two map lookups, so a change here has to
// be made there too. "/a" matches the target "/a?x=1", while "/a?x=1" does not match "/a".
bool PathMatches(const std::string& routePath, const std::string& target) {
    if (routePath.find('?') != std::string::npos) return routePath == target;
    return routePath == PathWithoutQuery(target);
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        // A code not listed still gets a phrase, since 418 goes out as "418 Status".
        default:
            return "Status";
    }
}

// send may take only part of the data, so the loop goes on from the first unsent byte.
// MSG_NOSIGNAL turns a connection closed by the client into a false result; otherwise SIGPIPE
// could end the whole test process.
bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

THttpResponse Html(const std::string& ABody) {
    THttpResponse r;
    r.Body = "<!DOCTYPE html><html>" + ABody + "</html>";
    return r;
}

TLocalHttpServer::TLocalHttpServer() {
    // The pipe has to exist before the accept thread starts, because that thread polls it from its
    // first round.
    if (::pipe(FWake) != 0) throw std::runtime_error("test server: pipe failed");
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0) throw std::runtime_error("test server: socket failed");
    int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below, so parallel
    // test runs do not collide.
    addr.sin_port = 0;
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListen, 128) != 0)
        throw std::runtime_error(std::string("test server: bind/listen failed: ") + std::strerror(errno));
    socklen_t len = sizeof addr;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    // Started last: the loop uses the listening socket and the pipe without any further check.
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

TLocalHttpServer::~TLocalHttpServer() {
    // Set before the byte is written, so a thread woken by the pipe also finds the flag set.
    FStop = true;
    char byte = 1;
    while (::write(FWake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    if (FAcceptThread.joinable()) FAcceptThread.join();
    // No new connections from here on; wake the ones blocked in a send as well.
    {
        std::lock_guard<std::mutex> guard(FLock);
        for (auto& c : FConnections) ::shutdown(c->Fd, SHUT_RDWR);
    }
    // Joined without FLock, since a connection thread may still need it in Answer and would then
    // never end. The list cannot change meanwhile because the accept thread is gone.
    for (auto& c : FConnections) {
        if (c->Thread.joinable()) c->Thread.join();
        ::close(c->Fd);
    }
    ::close(FListen);
    ::close(FWake[0]);
    ::close(FWake[1]);
}

uint16_t TLocalHttpServer::Port() const {
    return FPort;
}

std::string TLocalHttpServer::Url(const std::string& path, const std::string& host) const {
    return "http://" + host + ":" + std::to_string(FPort) + path;
}

void TLocalHttpServer::Route(const std::string& host, const std::string& path, THttpResponse response) {
    std::lock_guard<std::mutex> guard(FLock);
    // A second call for the same host and path replaces the response. The host is stored in lower
    // case without its port, the form in which request hosts are looked up.
    FRoutes[{HostWithoutPort(host), path}] = std::move(response);
}

void TLocalHttpServer::SetHandler(std::function<THttpResponse(const THttpRequest&)> fallback) {
    std::lock_guard<std::mutex> guard(FLock);
    FFallback = std::move(fallback);
}

std::vector<THttpRequest> TLocalHttpServer::Requests() const {
    std::lock_guard<std::mutex> guard(FLock);
    // Returns a copy, so the caller can walk through it while further requests are being logged.
    return FRequests;
}

int TLocalHttpServer::CountFor(const std::string& host, const std::string& path) const {
    std::string h = HostWithoutPort(host);
    std::lock_guard<std::mutex> guard(FLock);
    return static_cast<int>(std::count_if(FRequests.begin(), FRequests.end(), [&](const THttpRequest& r) {
        // r.Host was normalised when the request was parsed, so only the argument needs it here.
        return (h.empty() || r.Host == h) && PathMatches(path, r.Path);
    }));
}

// Sleeps on the pipe, so a stop cuts the wait short; -1 waits without limit. A signal starts the
// full time again.
bool TLocalHttpServer::WaitStopped(int ms) const {
    pollfd p{FWake[0], POLLIN, 0};
    int rc;
    while ((rc = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    return rc > 0 || FStop;
}

void TLocalHttpServer::AcceptLoop() {
    for (;;) {
        pollfd p[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before accept, so no connection is taken on once the stop has begun.
        if (FStop || (p[1].revents & POLLIN)) return;
        if (!(p[0].revents & POLLIN)) continue;
        int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Sends small writes at once; otherwise the single bytes of a dripped body could be held
        // back and merged.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> guard(FLock);
        // Reap the connections that ended, so long runs do not pile up threads.
        for (auto it = FConnections.begin(); it != FConnections.end();) {
            // Done is the last thing a connection thread sets, so the join under the lock hardly
            // waits.
            if ((*it)->Done) {
                (*it)->Thread.join();
                ::close((*it)->Fd);
                it = FConnections.erase(it);
            } else {
                ++it;
            }
        }
        auto connection = std::make_unique<TConnection>();
        connection->Fd = fd;
        // The pointer stays valid for the thread's whole life: the list owns the object through a
        // unique_ptr and lets go of it only after a join.
        TConnection* raw = connection.get();
        FConnections.push_back(std::move(connection));
        raw->Thread = std::thread([this, raw] { Serve(raw); });
    }
}

std::string TLocalHttpServer::Page(const std::string& file, const TPageVars& vars) const {
    const std::string text = PageText(file);
    TPageVars all = vars;
    all.emplace_back("PORT", std::to_string(FPort));
    const std::string origin = "{{ORIGIN:";
    for (std::size_t at = text.find(origin); at != std::string::npos; at = text.find(origin, at + 1)) {
        const std::size_t close = text.find("}}", at);
        if (close == std::string::npos) break;  // FillPlaceholders reports it
        const std::string host = text.substr(at + origin.size(), close - at - origin.size());
        all.emplace_back("ORIGIN:" + host, Url("", host));
    }
    return FillPlaceholders(text, all);
}

void TLocalHttpServer::RoutePage(const std::string& host, const std::string& path, const std::string& file,
                                 const TPageVars& vars) {
    THttpResponse response;
    // The page is filled in now, not per request, so later changes to the file do not show in this
    // route.
    response.Body = Page(file, vars);
    Route(host, path, std::move(response));
}

THttpResponse TLocalHttpServer::Answer(const THttpRequest& request) {
    std::function<THttpResponse(const THttpRequest&)> fallback;
    {
        std::lock_guard<std::mutex> guard(FLock);
        // Logged before the lookup, so requests that end in a 404 or are never answered count too.
        FRequests.push_back(request);
        // The host decides before the query does: for "/a?x=1" on shop.localhost, a route for that
        // host with "/a" wins over an any-host route with "/a?x=1".
        for (const std::string& host : {request.Host, std::string()}) {
            auto exact = FRoutes.find({host, request.Path});
            if (exact != FRoutes.end()) return exact->second;
            auto plain = FRoutes.find({host, PathWithoutQuery(request.Path)});
            if (plain != FRoutes.end()) return plain->second;
        }
        fallback = FFallback;
    }
    // Called on a copy and without FLock, so the handler may itself call Route or Requests, and a
    // slow one does not hold up other connections. Several connection threads can be in it at
    // once.
    if (fallback) return fallback(request);
    THttpResponse missing;
    missing.Status = 404;
    missing.Body = "not found";
    return missing;
}

void TLocalHttpServer::Serve(TConnection* connection) {
    ServeRequests(connection);
    // The descriptor is closed where the thread is joined, so its number cannot be reused under us.
    ::shutdown(connection->Fd, SHUT_RDWR);
    // Must stay last, since AcceptLoop may join the thread and delete the connection once it sees
    // this.
    connection->Done = true;
}

void TLocalHttpServer::ServeRequests(TConnection* connection) {
    const int fd = connection->Fd;
    // Lives across requests: bytes received beyond one request are the start of the next.
    std::string buffer;
    for (;;) {
        // Read one request head (and skip its body).
        std::size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            pollfd p[2] = {{fd, POLLIN, 0}, {FWake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (FStop || (p[1].revents & POLLIN)) {
                return;
            }
            char chunk[8192];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            // 0 means that the client closed the connection, the normal end of a kept-alive one.
            if (n <= 0) {
                return;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        std::string head = buffer.substr(0, headEnd);
        buffer.erase(0, headEnd + 4);

        THttpRequest request;
        std::size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        std::size_t s1 = requestLine.find(' ');
        std::size_t s2 = requestLine.find(' ', s1 == std::string::npos ? 0 : s1 + 1);
        if (s1 == std::string::npos || s2 == std::string::npos) {
            SendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, which gives "GET" and the six
        // characters "/a?x=1".
        request.Method = requestLine.substr(0, s1);
        request.Path = requestLine.substr(s1 + 1, s2 - s1 - 1);
        // Connections persist by default except in HTTP/1.0; a Connection header below overrides
        // this either way.
        bool keepAlive = requestLine.substr(s2 + 1) != "HTTP/1.0";
        std::size_t contentLength = 0;
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            std::size_t next = head.find("\r\n", pos);
            // The last header line has no line break, as the head was cut just before the blank
            // line.
            if (next == std::string::npos) next = head.size();
            std::string line = head.substr(pos, next - pos);
            pos = next + 2;
            std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = Trim(line.substr(0, colon));
            std::string value = Trim(line.substr(colon + 1));
            std::string lname = Lower(name);
            if (lname == "host") request.Host = HostWithoutPort(value);
            if (lname == "content-length") contentLength = std::strtoul(value.c_str(), nullptr, 10);
            if (lname == "connection") keepAlive = Lower(value) != "close";
            request.Headers.emplace_back(name, value);
        }
        // This loop does not poll the pipe; on a stop, the destructor's shutdown of the socket
        // makes recv return.
        while (buffer.size() < contentLength) {
            char chunk[8192];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || FStop) {
                return;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        // The body is dropped, so handlers and the log see only the request line and headers.
        buffer.erase(0, contentLength);

        THttpResponse response = Answer(request);
        if (response.NeverAnswer) {
            WaitStopped(-1);
            return;
        }
        if (response.DelayMs > 0 && WaitStopped(response.DelayMs)) {
            return;
        }

        std::string out =
            "HTTP/1.1 " + std::to_string(response.Status) + " " + Reason(response.Status) + "\r\n";
        bool hasType = false;
        for (const auto& [name, value] : response.Headers) {
            if (Lower(name) == "content-type") hasType = true;
            // Both are written below from the real body size and the keep-alive state; a route's
            // own values could contradict them.
            if (Lower(name) == "content-length" || Lower(name) == "connection") continue;
            out += name + ": " + value + "\r\n";
        }
        if (!hasType) out += "Content-Type: text/html; charset=utf-8\r\n";
        out += "Content-Length: " + std::to_string(response.Body.size()) + "\r\n";
        out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        // HEAD gets the same headers, including the body's length, but no body.
        const bool drip = response.DripMs > 0 && request.Method != "HEAD";
        if (request.Method != "HEAD" && !drip) out += response.Body;
        if (!SendAll(fd, out)) {
            return;
        }
        if (drip) {
            for (char c : response.Body) {
                // The wait comes before each byte, the first included, so 5 bytes with DripMs 100
                // take about 500 ms after the headers.
                if (WaitStopped(response.DripMs) || !SendAll(fd, std::string(1, c))) return;
            }
        }
        if (!keepAlive) {
            return;
        }
    }
}

}  // namespace quorl::test
