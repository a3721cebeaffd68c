/*
 * Fetches one address with libcurl and turns the answer into a response object, then helps read
 * its body as UTF-8. HttpGet drives a multi handle in its own loop instead of a single blocking
 * call, so that between short waits it can look at the stop flag and at how long the server has
 * been silent. The data and header callbacks run inside that loop on the same thread and share a
 * TTransfer with it, so no lock is needed. CharsetOf and BodyAsText work on the finished response
 * only.
 */
#include "platform/http_client.h"

#include <curl/curl.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/text.h"

namespace quorl::platform {

namespace {

constexpr long kMaxRedirects = 5;
constexpr int kPollMs = 100;  // how often the stop flag and the response time-out are looked at

// When the start-up throws, call_once does not count it as done, so the next request tries again.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw EHttpError("libcurl could not start");
    });
}

bool HasWebScheme(std::string_view AURL) {
    const std::string lower = LowerAsciiCopy(AURL.substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

// What the callbacks and the polling loop share. Response is borrowed from HttpGet's local
// variable, which outlives the transfer, and LastData is the moment the silence is measured from.
struct TTransfer {
    THttpResponse* Response;
    std::size_t Limit;
    std::chrono::steady_clock::time_point LastData;
};

size_t OnData(char* AData, size_t ASize, size_t ACount, void* AUser) {
    auto* t = static_cast<TTransfer*>(AUser);
    const std::size_t n = ASize * ACount;
    t->LastData = std::chrono::steady_clock::now();
    std::string& body = t->Response->Body;
    // The body never exceeds Limit, so this subtraction cannot wrap. With a limit of 100 and 90
    // bytes held, 20 new bytes leave room for 10: those are kept and the transfer ends. Exactly 10
    // would fit and not count as truncated.
    const std::size_t room = t->Limit - body.size();
    const std::size_t take = std::min(n, room);
    // Grow by doubling, but never past the limit (a fresh string's reserve allocates exactly that).
    if (body.size() + take > body.capacity()) {
        std::string grown;
        // With 40000 bytes held at capacity 40000 and 16000 arriving, the need is 56000 but 80000
        // are reserved, so that many small pieces do not each cause a copy.
        grown.reserve(std::min(t->Limit, std::max(body.size() + take, body.capacity() * 2)));
        grown.append(body);
        body.swap(grown);
    }
    body.append(AData, take);
    if (n > room) {
        t->Response->Truncated = true;
        return CURL_WRITEFUNC_ERROR;  // ends the transfer with CURLE_WRITE_ERROR
    }
    return n;
}

size_t OnHeader(char*, size_t ASize, size_t ACount, void* AUser) {
    // Headers count as an answer for the response time-out, so a slow start of the body is not a stall.
    static_cast<TTransfer*>(AUser)->LastData = std::chrono::steady_clock::now();
    // Any other count would make libcurl abort the transfer.
    return ASize * ACount;
}

struct TEasyFree {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct TMultiFree {
    void operator()(CURLM* m) const noexcept { curl_multi_cleanup(m); }
};

// Turns a refused option into an exception, so a request does not run with a limit or protocol
// restriction missing.
void Set(CURLcode ACode) {
    if (ACode != CURLE_OK) throw EHttpError(std::string("libcurl option: ") + curl_easy_strerror(ACode));
}

}  // namespace

THttpResponse HttpGet(const THttpRequest& ARequest) {
    GlobalInit();
    if (!HasWebScheme(ARequest.URL)) throw EHttpError("Only http and https addresses are fetched");

    THttpResponse response;
    TTransfer transfer{&response, ARequest.MaxBodySize, std::chrono::steady_clock::now()};
    // Destruction runs in reverse order: detach takes the easy handle out of the multi handle,
    // then the multi handle is freed, then the easy one. Keep the declarations in this order.
    std::unique_ptr<CURL, TEasyFree> easy(curl_easy_init());
    std::unique_ptr<CURLM, TMultiFree> multi(curl_multi_init());
    if (!easy || !multi) throw EHttpError("libcurl could not create a request");
    CURL* e = easy.get();
    Set(curl_easy_setopt(e, CURLOPT_URL, ARequest.URL.c_str()));
    Set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
    // Keeps libcurl from using signals for its time-outs, which would be unsuitable when requests
    // run on background threads.
    Set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    // A stopped request must not wait for a name lookup that hangs: the lookup thread is left to end.
    Set(curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L));
    Set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    Set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    Set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    Set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects));
    // libcurl decodes what it asks for here, so OnData and its size limit see decoded bytes.
    Set(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate"));
    Set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ARequest.ConnectTimeoutMs)));
    if (ARequest.TotalTimeoutMs > 0)
        Set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(ARequest.TotalTimeoutMs)));
    if (!ARequest.UserAgent.empty()) Set(curl_easy_setopt(e, CURLOPT_USERAGENT, ARequest.UserAgent.c_str()));
    Set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnData));
    Set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer));
    Set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
    Set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer));
    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK)
        throw EHttpError("libcurl could not start a request");
    struct TDetach {
        CURLM* M;
        CURL* E;
        ~TDetach() { curl_multi_remove_handle(M, E); }
    } detach{multi.get(), e};

    const auto responseTimeout = std::chrono::milliseconds(ARequest.ResponseTimeoutMs);
    bool connected = false;
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            throw EHttpError("libcurl transfer failed");
        // Checked before the stop flag and the time-out, so a transfer that has just finished is
        // still delivered.
        if (running == 0) break;
        if (ARequest.StopFlag != nullptr && ARequest.StopFlag->load()) throw EHttpError("Request stopped");
        // The connect time-out is libcurl's; the response time-out counts from the connection (and the
        // request sent on it) or the last bytes received.
        curl_off_t connectUs = 0, pretransferUs = 0;
        curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connectUs);
        curl_easy_getinfo(e, CURLINFO_PRETRANSFER_TIME_T, &pretransferUs);
        // Done once only: restarting the clock in later rounds would keep the response time-out
        // from ever being reached. Before the connection stands, only libcurl's own time-outs
        // apply.
        if (!connected && (connectUs > 0 || pretransferUs > 0)) {
            connected = true;
            transfer.LastData = std::chrono::steady_clock::now();
        }
        if (connected && std::chrono::steady_clock::now() - transfer.LastData > responseTimeout)
            throw EHttpError("No answer within the response time-out");
        // Returns early when there is network activity, else after kPollMs, which bounds how late
        // a stop or a silence is noticed.
        if (curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr) != CURLM_OK)
            throw EHttpError("libcurl transfer failed");
    }

    CURLcode result = CURLE_OK;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
        if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    }
    // Stopping at the size limit shows up as a write error, so that pair is a success with a
    // shortened body. A write error without Truncated is still a failure.
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && response.Truncated))
        throw EHttpError(std::string("Download failed: ") + curl_easy_strerror(result));

    // The status is passed on unjudged: a 404 returns normally and the caller has to look at it.
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    response.Status = static_cast<int>(status);
    // The string belongs to the easy handle, so it is copied before the handle is freed. It stays
    // null when the server sent no content type.
    char* contentType = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr)
        response.ContentType = contentType;
    char* effective = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr)
        response.EffectiveURL = effective;
    return response;
}

// Works on a lower-cased copy, so 'Text/HTML; Charset="ISO-8859-1"' gives iso-8859-1.
std::string CharsetOf(std::string_view AContentType) {
    const std::string lower = LowerAsciiCopy(AContentType);
    std::size_t pos = lower.find("charset=");
    if (pos == std::string::npos) return {};
    pos += 8;
    std::size_t end = pos;
    while (end < lower.size() && lower[end] != ';' && lower[end] != ' ' && lower[end] != '\t') ++end;
    std::string value = lower.substr(pos, end - pos);
    // Quotes go only as a matching pair; the size check keeps a lone quote from being taken for
    // both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string BodyAsText(const THttpResponse& AResponse) {
    const std::string charset = CharsetOf(AResponse.ContentType);
    // These need no conversion, and the bytes are returned without checking that they are valid
    // UTF-8.
    if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii")
        return AResponse.Body;
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) throw EConvertError("Unknown character set: " + charset);
    // Closes the converter also when a conversion error is thrown below.
    struct TClose {
        iconv_t C;
        ~TClose() { iconv_close(C); }
    } close{cd};
    std::string out;
    // A first guess that fits most single-byte text: 10 bytes of body get 36 bytes of room. The
    // loop enlarges it when that is too little.
    out.resize(AResponse.Body.size() * 2 + 16);
    char* in = const_cast<char*>(AResponse.Body.data());
    std::size_t inLeft = AResponse.Body.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        // Worked out anew in each round, because the resize below may move the buffer. iconv
        // itself advances in and inLeft, so a round goes on where the last one stopped.
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        const std::size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r != static_cast<std::size_t>(-1)) break;
        // Only a full output buffer is worth another round. Bytes that are invalid, or a character
        // cut off at the end of the body, raise the error.
        if (errno != E2BIG) throw EConvertError("Text does not fit its character set " + charset);
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

}  // namespace quorl::platform
