#include "data/qz_urlpatterns.h"

#include <array>
#include <queue>

#include "platform/exceptions.h"
#include "platform/text.h"

namespace quorl {

namespace {

constexpr uint32_t kAccept = 0x80000000U;  // set on a transition into a state where a pattern ends

}  // namespace

TUrlPatternMatcher::TUrlPatternMatcher(const std::vector<std::string>& patterns) {
    // Byte classes: one per distinct pattern byte, class 0 for every other byte.
    std::array<uint16_t, 256> patternClass{};
    uint32_t classes = 1;
    for (const std::string& p : patterns) {
        if (p.empty()) continue;
        ++FPatternCount;
        for (unsigned char c : p) {
            if (patternClass[c] == 0) patternClass[c] = static_cast<uint16_t>(classes++);
        }
    }
    if (FPatternCount == 0) return;
    FClasses = classes;
    for (int c = 0; c < 256; ++c)
        FClassOf[c] = patternClass[static_cast<unsigned char>(platform::LowerAscii(static_cast<char>(c)))];
    for (const std::string& p : patterns) {
        if (!p.empty()) FStarts[static_cast<unsigned char>(p[0])] = true;
    }
    // Input bytes are lower-cased before the test, so a capital first byte can start nothing.
    for (int c = 'A'; c <= 'Z'; ++c) FStarts[c] = FStarts[c + ('a' - 'A')];

    // The trie, as dense rows of next states (-1: no edge yet).
    std::vector<int64_t> edge(classes, -1);
    std::vector<bool> accept(1, false);
    for (const std::string& p : patterns) {
        if (p.empty()) continue;
        std::size_t state = 0;
        for (unsigned char c : p) {
            const std::size_t at = state * classes + patternClass[c];
            if (edge[at] < 0) {
                edge[at] = static_cast<int64_t>(accept.size());
                accept.push_back(false);
                edge.resize(accept.size() * classes, -1);
            }
            state = static_cast<std::size_t>(edge[state * classes + patternClass[c]]);
        }
        accept[state] = true;
    }
    const std::size_t states = accept.size();
    if (states * classes >= kAccept) throw ERangeError("TUrlPatternMatcher: too many patterns");

    // Breadth-first: fill the missing edges from the failure state and inherit its accept flag.
    std::vector<std::size_t> fail(states, 0);
    std::queue<std::size_t> queue;
    for (uint32_t k = 0; k < classes; ++k) {
        int64_t& e = edge[k];
        if (e < 0) {
            e = 0;
        } else {
            fail[static_cast<std::size_t>(e)] = 0;
            queue.push(static_cast<std::size_t>(e));
        }
    }
    while (!queue.empty()) {
        const std::size_t s = queue.front();
        queue.pop();
        if (accept[fail[s]]) accept[s] = true;
        for (uint32_t k = 0; k < classes; ++k) {
            int64_t& e = edge[s * classes + k];
            const int64_t viaFail = edge[fail[s] * classes + k];
            if (e < 0) {
                e = viaFail;
            } else {
                fail[static_cast<std::size_t>(e)] = static_cast<std::size_t>(viaFail);
                queue.push(static_cast<std::size_t>(e));
            }
        }
    }

    FNext.resize(states * classes);
    for (std::size_t i = 0; i < FNext.size(); ++i) {
        const auto target = static_cast<std::size_t>(edge[i]);
        FNext[i] = static_cast<uint32_t>(target * classes) | (accept[target] ? kAccept : 0U);
    }
}

bool TUrlPatternMatcher::Matches(std::string_view text) const noexcept {
    if (FPatternCount == 0) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const uint32_t* next = FNext.data();
    uint32_t row = 0;
    std::size_t i = 0;
    while (i < n) {
        if (row == 0) {
            // At the root only a pattern's first byte leads anywhere: skip the rest quickly.
            while (i < n && !FStarts[p[i]]) ++i;
            if (i == n) break;
        }
        const uint32_t t = next[row + FClassOf[p[i]]];
        ++i;
        if (t & kAccept) return true;
        row = t;
    }
    return false;
}

}  // namespace quorl
