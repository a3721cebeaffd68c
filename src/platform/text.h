// Text helpers for names, keys and domains, whose case rules change only the ASCII letters A to Z
// (never a locale-dependent or Unicode mapping, so comparisons stay exact and byte-wise).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorl::platform {

constexpr char LowerAscii(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline void LowerAsciiInPlace(std::string& s) noexcept {
    for (char& c : s) c = LowerAscii(c);
}

inline std::string LowerAsciiCopy(std::string_view s) {
    std::string out(s);
    LowerAsciiInPlace(out);
    return out;
}

// Equal when they differ at most in the case of ASCII letters.
constexpr bool SameTextAscii(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

constexpr bool StartsWithTextAscii(std::string_view s, std::string_view prefix) noexcept {
    return s.size() >= prefix.size() && SameTextAscii(s.substr(0, prefix.size()), prefix);
}

// The bytes as lower-case hexadecimal, two digits each.
std::string LowerHex(const unsigned char* bytes, std::size_t count);

// Whether HtmlEscape also writes the apostrophe as a reference: needed for text that may end up in a
// single-quoted attribute; pages that quote every attribute with " leave it as it is.
enum class TApostrophe { Escape, Keep };

// Text for an HTML element or attribute value: & < > " (and by default ') as character references.
std::string HtmlEscape(std::string_view text, TApostrophe apostrophe = TApostrophe::Escape);

}  // namespace quorl::platform
