// A small HTTP GET client on libcurl for the background downloads (block lists, filter lists, the
// top-sites archive, bookmark icons). One call is one request on the calling thread.
//
// Only http and https are fetched, also on every redirect (at most five are followed). The proxy comes
// from the environment (http_proxy, https_proxy, no_proxy), gzip and deflate bodies are decoded, and
// reading stops at the request's size limit, so a large or endless answer never grows memory past it.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

namespace quorl::platform {

// No connection, a time-out, a refused address or redirect, a stop request: nothing was received.
class EHttpError : public Exception {
public:
    explicit EHttpError(const std::string& msg) : Exception(msg) {}
};

struct THttpRequest {
    std::string URL;
    std::string UserAgent;
    int ConnectTimeoutMs = 10000;
    // Longest wait for the next bytes of the answer once connected: a server that goes quiet for this
    // long is given up.
    int ResponseTimeoutMs = 30000;
    // Longest time for the whole request, however steadily the answer trickles in; 0 = no limit.
    int TotalTimeoutMs = 0;
    // Bytes of the (decoded) body kept; reading stops at this size and the answer is marked truncated.
    std::size_t MaxBodySize = 16u * 1024 * 1024;
    // When set and true, the request ends as soon as it is seen (within a tenth of a second).
    const std::atomic<bool>* StopFlag = nullptr;
};

struct THttpResponse {
    int Status = 0;
    std::string ContentType;   // as the server sent it, or ""
    std::string Body;          // at most MaxBodySize bytes
    bool Truncated = false;    // the body was longer than MaxBodySize
    std::string EffectiveURL;  // the address after redirects
};

// Runs the GET. Raises EHttpError when no answer arrived; any status is an answer.
THttpResponse HttpGet(const THttpRequest& ARequest);

// The charset parameter of a Content-Type value, lower-cased, or "" when it names none.
std::string CharsetOf(std::string_view AContentType);

// The body as UTF-8 text: converted from the charset the content type declares, kept as it is when
// it declares none (or UTF-8). Raises EConvertError for a charset that is unknown or bytes that do
// not fit it.
std::string BodyAsText(const THttpResponse& AResponse);

}  // namespace quorl::platform
