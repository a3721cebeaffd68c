// One-pass search for any of a fixed list of URL patterns (Aho-Corasick automaton).
//
// The blocker asks, for most third-party requests, whether any of its patterns occurs anywhere in the
// lower-cased URL. Testing 40 patterns one by one reads the URL 40 times; the automaton reads it once,
// lower-casing on the fly, and skips quickly over bytes that cannot begin a pattern.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

class TUrlPatternMatcher {
public:
    TUrlPatternMatcher() = default;
    // Empty patterns are ignored (they never match).
    explicit TUrlPatternMatcher(const std::vector<std::string>& patterns);

    // True when any pattern occurs in `text` with its ASCII letters A-Z lower-cased. Pattern bytes are
    // compared as they are, so a pattern holding a capital letter never matches.
    bool Matches(std::string_view text) const noexcept;

    std::size_t PatternCount() const noexcept { return FPatternCount; }

private:
    // Transitions are stored as the target state's row offset (state * FClasses).
    std::vector<uint32_t> FNext;
    uint16_t FClassOf[256] = {};  // class of an input byte after lower-casing; 0 = in no pattern
    bool FStarts[256] = {};       // the byte (lower-cased) begins some pattern
    uint32_t FClasses = 1;
    std::size_t FPatternCount = 0;
};

}  // namespace quorl
