#include "data/qz_utils.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstring>

#include "platform/text.h"

namespace quorl {

std::string ExtractDomain(std::string_view AURL) {
    return platform::LowerAsciiCopy(DomainPart(AURL));
}

namespace {

bool EndsHost(char c) noexcept {
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Index of the first "/", "\", "?" or "#" in s, or s.size(). Sixteen bytes a step: this runs for every
// request of every page, and a byte loop costs a branch per character.
std::size_t HostEnd(std::string_view s) noexcept {
    const char* d = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i slash = _mm_set1_epi8('/'), backslash = _mm_set1_epi8('\\'), query = _mm_set1_epi8('?'),
                  hash = _mm_set1_epi8('#');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, backslash)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, query), _mm_cmpeq_epi8(v, hash)));
        if (const int bits = _mm_movemask_epi8(hit))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
    }
#endif
    for (; i < n; ++i) {
        if (EndsHost(d[i])) return i;
    }
    return n;
}

}  // namespace

std::string_view DomainPart(std::string_view AURL) noexcept {
    std::string_view s = AURL;
    if (auto p = s.find("://"); p != std::string_view::npos) s.remove_prefix(p + 3);
    s = s.substr(0, HostEnd(s));
    // Most hosts carry no user info: look forward (fast) before looking for the last "@".
    if (!s.empty() && std::memchr(s.data(), '@', s.size()) != nullptr) s.remove_prefix(s.rfind('@') + 1);
    const std::size_t close = (!s.empty() && s.front() == '[') ? s.find(']') : std::string_view::npos;
    if (close != std::string_view::npos) {
        // An IPv6 literal carries colons of its own: the port comes after the closing bracket.
        s = s.substr(0, close + 1);
    } else if (auto p = s.find(':'); p != std::string_view::npos) {
        s = s.substr(0, p);
    }
    return s;
}

}  // namespace quorl
