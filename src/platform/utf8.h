// UTF-8 one code point at a time: reading a sequence strictly (no overlong forms, no surrogates,
// nothing past U+10FFFF) and writing one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorl::platform {

struct TUtf8Sequence {
    bool Valid = false;
    // Valid: the bytes of the sequence. Not valid: the bytes of its longest well-formed start (at least
    // one), so a reader that replaces them by U+FFFD goes on at the next byte that may start one.
    std::size_t Length = 0;
    char32_t CodePoint = 0;  // when valid
};

// The sequence that starts at text[at] (at < text.size()).
TUtf8Sequence ReadUtf8Sequence(std::string_view text, std::size_t at) noexcept;

// Writes the UTF-8 form of cp (below 0x200000; surrogates are not checked) into out, which holds four
// bytes, and gives its length. Writes nowhere else, so callers holding secrets can wipe the bytes.
std::size_t EncodeUtf8(char32_t cp, unsigned char* out) noexcept;

// UTF-8 of one code point (U+FFFD for a surrogate or a value beyond U+10FFFF), appended.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace quorl::platform
